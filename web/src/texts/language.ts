// Which text language the page shows, and its direction. The stored choice ("system", "en" or
// "ar") is resolved against the web view's own language for "system" and anything unknown.

export type TextLanguage = "en" | "ar";

export function resolveLanguage(choice: string | null | undefined, viewLanguage: string): TextLanguage {
  if (choice === "en" || choice === "ar") return choice;
  return viewLanguage.toLowerCase().startsWith("ar") ? "ar" : "en";
}

export function directionOf(language: TextLanguage): "rtl" | "ltr" {
  return language === "ar" ? "rtl" : "ltr";
}

// The document follows the language: its lang attribute and its text direction.
export function applyLanguageToDocument(language: TextLanguage, root: HTMLElement = document.documentElement): void {
  root.lang = language;
  root.dir = directionOf(language);
}
