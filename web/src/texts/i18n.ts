// i18next with the two text tables. A plural key that lacks the variant for a count's plural
// category uses its own table's `_other` text before the fallback language is consulted, so
// an Arabic key written with `_one` and `_other` only never shows English for 3 or 11.

import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { ar } from "./ar";
import { en } from "./en";
import type { TextLanguage } from "./language";

const SUFFIX = /_(zero|one|two|few|many|other)$/;

type Table = { [key: string]: string | Table };

// The table as i18next reads it: every plural key carries every category of the language,
// the missing ones copied from `_other`.
export function withPluralFallbacks(table: Table, language: TextLanguage): Table {
  const categories = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  const out: Table = {};
  for (const [key, value] of Object.entries(table)) {
    if (typeof value !== "string") {
      out[key] = withPluralFallbacks(value, language);
      continue;
    }
    out[key] = value;
    const match = SUFFIX.exec(key);
    if (!match || match[1] !== "other") continue;
    const base = key.slice(0, match.index);
    for (const category of categories) {
      const variant = `${base}_${category}`;
      if (!(variant in table)) out[variant] = value;
    }
  }
  return out;
}

export function createTexts(language: TextLanguage): i18n {
  const instance = i18next.createInstance();
  void instance.use(initReactI18next).init({
    resources: {
      en: { translation: withPluralFallbacks(en, "en") },
      ar: { translation: withPluralFallbacks(ar, "ar") },
    },
    lng: language,
    fallbackLng: "en",
    // The views render texts as text nodes; nothing here is ever HTML.
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return instance;
}
