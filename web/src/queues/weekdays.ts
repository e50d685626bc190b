// Weekday names for the schedule's day buttons, Sunday first (day 0, as the program's schedule
// numbers them). They follow the locale of the page's dates: the system's for English, Arabic
// for Arabic, so an Arabic page never shows English day names.

import type { TextLanguage } from "../texts/language";

// 1 January 2023 was a Sunday.
const FIRST_SUNDAY_UTC = Date.UTC(2023, 0, 1);
const DAY_MS = 86_400_000;

const cache = new Map<string, string[]>();

export function weekdayNames(language: TextLanguage, width: "short" | "long"): string[] {
  const key = `${language}/${width}`;
  let names = cache.get(key);
  if (names === undefined) {
    const format = new Intl.DateTimeFormat(language === "ar" ? "ar-EG-u-nu-latn" : undefined, { weekday: width, timeZone: "UTC" });
    names = Array.from({ length: 7 }, (_, day) => format.format(FIRST_SUNDAY_UTC + day * DAY_MS));
    cache.set(key, names);
  }
  return names;
}
