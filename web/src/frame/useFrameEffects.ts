// Keeps the page's language and theme in step with the settings copy: the language is stored
// for the next start (which then draws in it before the settings arrive) and applied at once.

import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { resolveLanguage } from "../texts/language";
import { useFrameStore } from "./frameStore";
import { LANGUAGE_KEY, writeStored } from "./storage";
import { applyTheme } from "./theme";

export function useFrameEffects(): void {
  const { i18n } = useTranslation();
  const language = useFrameStore((state) => state.settings?.language);
  const theme = useFrameStore((state) => state.settings?.theme);

  useEffect(() => {
    if (language === undefined) return;
    writeStored(LANGUAGE_KEY, language);
    const resolved = resolveLanguage(language, navigator.language);
    if (i18n.language !== resolved) void i18n.changeLanguage(resolved);
  }, [language, i18n]);

  useEffect(() => {
    applyTheme(theme);
  }, [theme]);
}
