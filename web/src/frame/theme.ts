// The theme is an attribute on the root element; the style sheet does the rest, so "system"
// follows the system's light or dark preference live, without any script.

export function applyTheme(theme: string | null | undefined, root: HTMLElement = document.documentElement): void {
  if (theme === "light" || theme === "dark") root.dataset.theme = theme;
  else delete root.dataset.theme;
}
