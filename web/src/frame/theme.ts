// The theme is an attribute on the root element; the style sheet does the rest, so "system"
// follows the system's light or dark preference live, without any script. In the program's own
// window the theme is also told to the window, whose toolkit draws a select's list of options.

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velmoraTheme?: { postMessage(theme: string): void } } };
  }
}

export function applyTheme(theme: string | null | undefined, root: HTMLElement = document.documentElement): void {
  if (theme === "light" || theme === "dark") root.dataset.theme = theme;
  else delete root.dataset.theme;
  window.webkit?.messageHandlers?.velmoraTheme?.postMessage(root.dataset.theme ?? "system");
}
