// How the settings dialog turns the Settings record into what it edits and back: the three
// list texts (catch types, never-caught sites, each category's types), the record sent on
// Save, new categories and the day profile a ticked box starts from.

import type { Category, Settings, SpeedProfile } from "../bridge/records";

export const TABS = ["general", "catch", "categories", "speed", "network"] as const;
export type Tab = (typeof TABS)[number];

// The categories every record has; they can be renamed but not removed.
const BUILT_IN_CATEGORIES: ReadonlySet<string> = new Set(["video", "music", "documents", "programs", "compressed", "other"]);

export const OTHER_CATEGORY = "other";

export function isBuiltInCategory(id: string): boolean {
  return BUILT_IN_CATEGORIES.has(id);
}

// 09:00 to 17:00 at 500 KB/s.
export const DEFAULT_PROFILE: SpeedProfile = { from: 540, to: 1020, limitKbps: 500 };

export interface ListTexts {
  catchTypes: string;
  skipSites: string;
  // One per category, in the order of the record's categories.
  categoryTypes: string[];
}

export function listTextsOf(settings: Settings): ListTexts {
  return {
    catchTypes: settings.catch.extensions.join(" "),
    skipSites: settings.catch.skipSites.join("\n"),
    categoryTypes: settings.categories.map((category) => category.extensions.join(" ")),
  };
}

// The list rule: pieces between runs of white space, commas and semicolons, otherwise as typed
// (the program cleans lists when it applies them).
export function splitList(text: string): string[] {
  return text.split(/[\s,;]+/u).filter((piece) => piece !== "");
}

// The record Save sends: the working copy with its lists read from the texts. The catch-all
// category has no types field and keeps its stored list.
export function recordToSave(working: Settings, texts: ListTexts): Settings {
  return {
    ...working,
    catch: {
      ...working.catch,
      extensions: splitList(texts.catchTypes),
      skipSites: splitList(texts.skipSites),
    },
    categories: working.categories.map((category, index) =>
      category.id === OTHER_CATEGORY ? category : { ...category, extensions: splitList(texts.categoryTypes[index] ?? "") },
    ),
  };
}

// A new category goes just before the last one, where the program keeps the catch-all.
export function withNewCategory(
  working: Settings,
  texts: ListTexts,
  name: string,
  nowMs: number,
): { working: Settings; texts: ListTexts } {
  // Two categories added within one millisecond still get ids of their own.
  let stamp = nowMs;
  while (working.categories.some((category) => category.id === `c${stamp}`)) stamp += 1;
  const category: Category = { id: `c${stamp}`, name, extensions: [], folder: null };
  const at = Math.max(0, working.categories.length - 1);
  return {
    working: { ...working, categories: insertAt(working.categories, at, category) },
    texts: { ...texts, categoryTypes: insertAt(texts.categoryTypes, at, "") },
  };
}

export function withoutCategory(working: Settings, texts: ListTexts, index: number): { working: Settings; texts: ListTexts } {
  return {
    working: { ...working, categories: working.categories.filter((_, i) => i !== index) },
    texts: { ...texts, categoryTypes: texts.categoryTypes.filter((_, i) => i !== index) },
  };
}

function insertAt<T>(list: readonly T[], at: number, item: T): T[] {
  return [...list.slice(0, at), item, ...list.slice(at)];
}
