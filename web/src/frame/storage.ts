// The page's two local-storage keys. A read that fails counts as an absent key; a write that
// fails is dropped (a web view may refuse storage).

export const LANGUAGE_KEY = "velmora.language";
export const TABLE_KEY = "velmora.table";

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // nothing to do: the next start uses its defaults
  }
}
