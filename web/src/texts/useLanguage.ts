// The text language now in use, for number and date formats.

import { useTranslation } from "react-i18next";
import type { TextLanguage } from "./language";

export function useLanguage(): TextLanguage {
  const { i18n } = useTranslation();
  return i18n.language === "ar" ? "ar" : "en";
}
