// The file types a crawl looks for: six groups of extensions the user ticks, plus extensions
// typed by hand. The crawl receives only the extensions.

export const TYPE_GROUPS = [
  { id: "archives", extensions: ["zip", "rar", "7z", "tar", "gz"] },
  { id: "documents", extensions: ["pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "epub"] },
  { id: "images", extensions: ["jpg", "jpeg", "png", "gif", "webp", "svg"] },
  { id: "audio", extensions: ["mp3", "m4a", "flac", "wav", "ogg"] },
  { id: "video", extensions: ["mp4", "mkv", "webm", "avi", "mov"] },
  { id: "programs", extensions: ["exe", "msi", "apk", "iso"] },
] as const;

export type TypeGroupId = (typeof TYPE_GROUPS)[number]["id"];

export const DEFAULT_GROUPS: readonly TypeGroupId[] = ["archives", "documents"];

// The ticked groups' extensions, group after group in ticking order, then the typed ones (cut at
// white space, commas and semicolons, a leading dot dropped, lower-cased); each extension once,
// at its first place.
export function scanTypes(ticked: readonly TypeGroupId[], other: string): string[] {
  const fromGroups = ticked.flatMap((id) => TYPE_GROUPS.find((group) => group.id === id)?.extensions ?? []);
  const typed = other
    .split(/[\s,;]+/)
    .map((piece) => piece.replace(/^\./, "").toLowerCase())
    .filter((piece) => piece !== "");
  return [...new Set([...fromGroups, ...typed])];
}
