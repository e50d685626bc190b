import { describe, expect, it } from "vitest";
import { ar } from "./ar";
import { en } from "./en";
import { createTexts, withPluralFallbacks } from "./i18n";
import { directionOf, resolveLanguage } from "./language";

type Table = { [key: string]: string | Table };

function flatten(table: Table, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix + key;
    if (typeof value === "string") out.set(path, value);
    else for (const [k, v] of flatten(value, `${path}.`)) out.set(k, v);
  }
  return out;
}

const PLURAL = /_(zero|one|two|few|many|other)$/;
const baseKey = (key: string) => key.replace(PLURAL, "");
const placeholders = (text: string) => new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]));

const english = flatten(en);
const arabic = flatten(ar);

const ARABIC_SIX = [
  "row.connections",
  "list_pick.download",
  "queues.waiting",
  "batch.count",
  "batch.add",
  "subs.everyHours",
  "grab.pages",
  "grab.files",
];
const ARABIC_TWO = [
  "subs.added",
  "subs.found",
  "subs.lastCheck",
  "subs.total",
  "grab.download",
  "grab.queued",
];

describe("the two text tables", () => {
  it("hold the same keys, with the plural variants of each language", () => {
    const keys = (table: Map<string, string>) => new Set([...table.keys()].map(baseKey));
    expect([...keys(arabic)].sort()).toEqual([...keys(english)].sort());
    expect(keys(english).size).toBe(377);
    expect(english.size).toBe(391);
    expect(arabic.size).toBe(423);

    const variants = (table: Map<string, string>, key: string) =>
      [...table.keys()].filter((k) => baseKey(k) === key && k !== key).map((k) => PLURAL.exec(k)![1]).sort();
    for (const key of [...ARABIC_SIX, ...ARABIC_TWO]) {
      expect(variants(english, key), key).toEqual(["one", "other"]);
      expect(english.has(key), key).toBe(false);
    }
    for (const key of ARABIC_SIX) expect(variants(arabic, key), key).toEqual(["few", "many", "one", "other", "two", "zero"]);
    for (const key of ARABIC_TWO) expect(variants(arabic, key), key).toEqual(["one", "other"]);
  });

  it("keep every placeholder; Arabic names one and two by the word's own form", () => {
    for (const [key, text] of arabic) {
      const englishText = english.get(key) ?? english.get(`${baseKey(key)}_other`);
      expect(englishText, key).toBeDefined();
      const wanted = placeholders(englishText!);
      if (/_(zero|one|two)$/.test(key)) wanted.delete("count");
      const got = placeholders(text);
      for (const name of wanted) expect(got.has(name), `${key} keeps {{${name}}}`).toBe(true);
      for (const name of got) expect(placeholders(englishText!).has(name), `${key} has no stray {{${name}}}`).toBe(true);
    }
  });

  it("leave no English word in the Arabic table but names and technical terms", () => {
    const allowed =
      /ffmpeg\.org|Velmora|Orbelin|yt-dlp|ffmpeg|ffprobe|FFmpeg|deno|VELMORA_BIN_DIR|ClamAV|GitHub|YouTube|Chrome|Edge|Firefox|Alt|Del|LGPL|HTTP|SOCKS5|User-Agent|robots\.txt|MD5|SHA-1|SHA-256|SRT|M4A|MP3|kbps|\d+p|zip|exe|pdf|mp4|epub|mobi|azw3|iso|psd|https:\/\/www\.youtube\.com\/@channel|\{\{\w+\}\}|\{\w+\}/g;
    for (const [key, text] of arabic) {
      expect(text.replace(allowed, ""), key).not.toMatch(/[A-Za-z]{2,}/);
    }
  });
});

describe("looking texts up", () => {
  const english = createTexts("en");
  const arabic = createTexts("ar");

  it.each([
    ["list_pick.q.1080", "Up to 1080p"],
    ["table.col.eta", "Time left"],
    ["state.queued", "Waiting in queue"],
    ["about.kind.Tool", "Tool"],
    ["network.mode.socks5", "SOCKS5 proxy"],
  ])("finds the key %s made from data", (key, text) => {
    expect(english.t(key)).toBe(text);
  });

  it.each([
    { key: "batch.add", count: 1, text: "Add 1 link" },
    { key: "batch.add", count: 0, text: "Add 0 links" },
    { key: "batch.add", count: 2, text: "Add 2 links" },
    { key: "row.connections", count: 1, text: "1 connection" },
    { key: "subs.everyHours", count: 1, text: "Every hour" },
    { key: "subs.everyHours", count: 6, text: "Every 6 hours" },
  ])("English $key with $count gives $text", ({ key, count, text }) => {
    expect(english.t(key, { count })).toBe(text);
  });

  it.each([
    { count: 0, text: "0 اتصال" },
    { count: 1, text: "اتصال واحد" },
    { count: 2, text: "اتصالان" },
    { count: 3, text: "3 اتصالات" },
    { count: 11, text: "11 اتصالًا" },
    { count: 100, text: "100 اتصال" },
  ])("Arabic counts of connections: $count gives $text", ({ count, text }) => {
    expect(arabic.t("row.connections", { count })).toBe(text);
  });

  it.each([
    { key: "subs.everyHours", count: 1, text: "كل ساعة" },
    { key: "subs.everyHours", count: 2, text: "كل ساعتين" },
    { key: "subs.everyHours", count: 3, text: "كل 3 ساعات" },
    { key: "subs.everyHours", count: 12, text: "كل 12 ساعة" },
    { key: "grab.pages", count: 1, text: "صفحة واحدة" },
    { key: "grab.files", count: 5, text: "5 ملفات" },
    { key: "grab.files", count: 11, text: "11 ملفًا" },
  ])("Arabic $key with $count gives $text", ({ key, count, text }) => {
    expect(arabic.t(key, { count })).toBe(text);
  });

  it("gives a missing Arabic plural variant the Arabic other text, never the English one", () => {
    expect(arabic.t("grab.download", { count: 3 })).toBe("تنزيل الملفات (3)");
    expect(withPluralFallbacks({ a_one: "1", a_other: "n" }, "ar")).toEqual({
      a_one: "1",
      a_other: "n",
      a_zero: "n",
      a_two: "n",
      a_few: "n",
      a_many: "n",
    });
  });

  it("falls back to English for a key only the English table has", () => {
    const texts = createTexts("ar");
    texts.addResource("en", "translation", "only.english", "English only");
    expect(texts.t("only.english")).toBe("English only");
  });

  it("inserts values as they are, unescaped", () => {
    expect(english.t("whenDone.nothing", { queue: `<b>"Q" & co</b>` })).toBe(`"<b>"Q" & co</b>" is done.`);
  });
});

describe("the language and its direction", () => {
  it.each([
    { choice: null, view: "ar-EG", language: "ar" },
    { choice: "system", view: "AR", language: "ar" },
    { choice: "system", view: "fr-FR", language: "en" },
    { choice: "en", view: "ar-EG", language: "en" },
    { choice: "ar", view: "en-US", language: "ar" },
    { choice: "de", view: "ar-SA", language: "ar" },
  ])("$choice on a $view view draws in $language", ({ choice, view, language }) => {
    expect(resolveLanguage(choice, view)).toBe(language);
  });

  it("runs Arabic right to left and English left to right", () => {
    expect(directionOf("ar")).toBe("rtl");
    expect(directionOf("en")).toBe("ltr");
  });
});
