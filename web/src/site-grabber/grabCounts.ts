// The counted phrases of the grabber's result lines ("1 page", "3 files"), each with the
// singular or plural form its own count takes.

import type { TFunction } from "i18next";

export function grabCounts(t: TFunction, pages: number, files: number): { pages: string; files: string } {
  return { pages: t("grab.pages", { count: pages }), files: t("grab.files", { count: files }) };
}
