// Boot: the language comes first (the stored choice, else the web view's own), so the very
// first paint is in the user's language and direction; then the page's first calls go out, and
// the page is drawn while the program answers them.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { LANGUAGE_KEY, readStored } from "./frame/storage";
import { MainWindow } from "./main-window/MainWindow";
import { startPageEarly } from "./main-window/startPage";
import { createTexts } from "./texts/i18n";
import { applyLanguageToDocument, resolveLanguage } from "./texts/language";
import "./index.css";

const language = resolveLanguage(readStored(LANGUAGE_KEY) ?? "system", navigator.language);
const texts = createTexts(language);
applyLanguageToDocument(language);
texts.on("languageChanged", (next) => applyLanguageToDocument(next === "ar" ? "ar" : "en"));
startPageEarly();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={texts}>
      <MainWindow />
    </I18nextProvider>
  </StrictMode>,
);
