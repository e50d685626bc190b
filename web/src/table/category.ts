// Which category a download belongs to: the one it was given, else the first settings category
// that lists its extension, else the built-in list's, else "other".

import type { Category, DownloadInfo } from "../bridge/records";

const BUILT_IN: Record<string, readonly string[]> = {
  video: ["mp4", "mkv", "webm", "avi", "mov", "wmv", "flv", "m4v", "3gp", "mpg", "mpeg", "ts", "m2ts", "ogv"],
  music: ["mp3", "m4a", "aac", "wav", "flac", "ogg", "oga", "opus", "wma", "aiff"],
  documents: ["pdf", "epub", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf", "odt", "ods", "odp", "csv"],
  programs: ["exe", "msi", "msix", "msixbundle", "appx", "apk", "dmg"],
  compressed: ["zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst", "iso", "img", "cab"],
};

const ICONS: Record<string, string> = {
  video: "🎬",
  music: "🎵",
  documents: "📄",
  programs: "⚙️",
  compressed: "🗜️",
  other: "📁",
};

export function categoryOf(info: Pick<DownloadInfo, "category" | "ext">, categories: readonly Category[]): string {
  if (info.category) return info.category;
  const ext = info.ext.toLowerCase();
  const chosen = categories.find((category) => category.extensions.includes(ext));
  if (chosen) return chosen.id;
  for (const [id, extensions] of Object.entries(BUILT_IN)) if (extensions.includes(ext)) return id;
  return "other";
}

export function categoryName(id: string, categories: readonly Category[]): string {
  return categories.find((category) => category.id === id)?.name ?? id;
}

export function categoryIcon(id: string): string {
  return ICONS[id] ?? "📁";
}
