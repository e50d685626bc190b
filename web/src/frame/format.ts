// The shared formatting rules: sizes, speeds, durations, clock times, dates and sites. Number
// and date formatters are made once per language and reused, since tables format thousands
// of cells.

import type { TextLanguage } from "../texts/language";

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

// An Arabic page writes every number with Latin digits, as its dates are: a system's ICU may
// give "ar" Arabic-Indic digits, and one row must not mix the two.
const NUMBER_LOCALES: Record<TextLanguage, string> = { en: "en", ar: "ar-u-nu-latn" };

const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(language: TextLanguage, digits: number): Intl.NumberFormat {
  const key = `${language}/${digits}`;
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(NUMBER_LOCALES[language], { minimumFractionDigits: digits, maximumFractionDigits: digits });
    numberFormats.set(key, format);
  }
  return format;
}

export function formatSize(bytes: number | null | undefined, language: TextLanguage): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return "–";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 100 ? 0 : 1;
  return `${numberFormat(language, digits).format(value)} ${UNITS[unit]}`;
}

export function formatSpeed(bytesPerSecond: number | null | undefined, language: TextLanguage): string {
  return `${formatSize(bytesPerSecond, language)}/s`;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return "";
  const whole = Math.max(0, Math.round(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = whole % 60;
  return hours > 0 ? `${hours}:${twoDigits(minutes)}:${twoDigits(secs)}` : `${minutes}:${twoDigits(secs)}`;
}

// Minutes after midnight as HH:MM, and back.
export function formatClock(minutes: number | null | undefined): string {
  if (minutes === null || minutes === undefined) return "";
  return `${twoDigits(Math.floor(minutes / 60))}:${twoDigits(minutes % 60)}`;
}

export function readClock(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

const dateFormats = new Map<TextLanguage, Intl.DateTimeFormat>();

// English dates follow the system's own locale; Arabic ones keep Latin digits.
export function formatDate(ms: number | null | undefined, language: TextLanguage): string {
  if (ms === null || ms === undefined || ms === 0) return "";
  let format = dateFormats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language === "ar" ? "ar-EG-u-nu-latn" : undefined, {
      dateStyle: "short",
      timeStyle: "short",
    });
    dateFormats.set(language, format);
  }
  return format.format(ms);
}

// Makes the language's number and date formatters ahead of the first rows that need them:
// making one takes tens of milliseconds, which the first frame of a long list shouldn't wait for.
export function prepareFormats(language: TextLanguage): void {
  formatSize(0, language);
  formatSize(1536, language);
  formatDate(1, language);
}

export { siteOf } from "./site";
