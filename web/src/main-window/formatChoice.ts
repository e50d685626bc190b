// The rules of the format chooser: which option is chosen first, how cut times read, what size
// an option shows, where the download goes and the request that starts it.

import type { Category, DownloadRequest, OptionKind, ProbeOption } from "../bridge/records";
import { formatDuration } from "../frame/format";

export const MP3_BITRATES = [128, 192, 320] as const;
export const DEFAULT_MP3_BITRATE = 192;
export const SUBTITLES_SHOWN = 8;

export const OPTION_GROUPS: readonly { kind: OptionKind; text: string }[] = [
  { kind: "video", text: "probe.video" },
  { kind: "audio", text: "probe.audio" },
  { kind: "file", text: "probe.file" },
];

// The first video of at most 1080 lines, else the first video, else the first option.
export function defaultOption(options: readonly ProbeOption[]): ProbeOption | null {
  const videos = options.filter((option) => option.kind === "video");
  return videos.find((option) => (option.height ?? 0) <= 1080) ?? videos[0] ?? options[0] ?? null;
}

// "1:02:03", "1:30", "90" or "" (0); more than three parts, a negative or a non-number is null.
export function readTime(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const parts = trimmed.split(":");
  if (parts.length > 3) return null;
  let total = 0;
  for (const part of parts) {
    const value = part.trim() === "" ? Number.NaN : Number(part);
    if (!Number.isFinite(value) || value < 0) return null;
    total = total * 60 + value;
  }
  return total;
}

export function readSection(from: string, to: string): { start: number; end: number } | null {
  const start = readTime(from);
  const end = readTime(to);
  return start !== null && end !== null && end > start ? { start, end } : null;
}

// The end time the section starts with: the duration, at most a minute.
export function defaultSectionEnd(duration: number | null): string {
  if (duration === null || !Number.isFinite(duration) || duration <= 0) return "1:00";
  return formatDuration(Math.min(duration, 60));
}

// Bytes an option is expected to take, or null when unknown. An MP3 follows its bit rate.
export function optionBytes(option: ProbeOption, duration: number | null, bitrate: number): number | null {
  if (option.id === "mp3" && duration !== null && Number.isFinite(duration)) return (duration * bitrate * 1000) / 8;
  if (option.sizeEstimate !== null && option.sizeEstimate !== 0) return option.sizeEstimate;
  return null;
}

// Where the download goes: the folder chosen in the card, else the folder of the first
// category that holds the option's extension, else the page's save-to folder.
export function folderShown(
  chosen: string | null,
  option: ProbeOption | null,
  categories: readonly Category[],
  saveDir: string,
): string {
  if (chosen !== null) return chosen;
  if (option !== null) {
    const ext = option.ext.toLowerCase();
    const category = categories.find((c) => c.extensions.includes(ext));
    if (category?.folder) return category.folder;
  }
  return saveDir;
}

export interface Choices {
  probeId: string;
  option: ProbeOption;
  chosenFolder: string | null;
  bitrate: number;
  force: boolean;
  subtitles: { langs: string[]; embed: boolean };
  section: { on: boolean; start: number; end: number; exact: boolean };
}

export function buildRequest(choices: Choices): DownloadRequest {
  const { option } = choices;
  const request: DownloadRequest = {
    probeId: choices.probeId,
    optionId: option.id,
    dir: choices.chosenFolder ?? "",
    force: choices.force,
  };
  if (option.id === "mp3") request.mp3Bitrate = choices.bitrate;
  if (option.kind === "video" && choices.subtitles.langs.length > 0) request.subtitles = { ...choices.subtitles };
  if (choices.section.on && option.kind !== "file") {
    const { start, end, exact } = choices.section;
    request.section = { start, end, exact };
  }
  return request;
}
