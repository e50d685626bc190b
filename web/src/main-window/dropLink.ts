// The link a drop carries: the first line of its link list that is a web link, else its
// trimmed plain text; only a web link is used.

const WEB_LINK = /^https?:\/\//i;

export interface DroppedData {
  uriList: string;
  text: string;
}

export function carriesLink(types: readonly string[]): boolean {
  return types.includes("text/uri-list") || types.includes("text/plain");
}

export function linkOfDrop({ uriList, text }: DroppedData): string | null {
  const fromList = uriList
    .split(/\r?\n|\r/)
    .map((line) => line.trim())
    .find((line) => WEB_LINK.test(line));
  const link = fromList ?? text.trim();
  return WEB_LINK.test(link) ? link : null;
}
