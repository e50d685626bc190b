// Rules of the details view that do not depend on how it is drawn.

import { isActive, type DownloadInfo, type DownloadState, type Segment } from "../../bridge/records";

export type Action =
  | "pause"
  | "resume"
  | "retry"
  | "open"
  | "openFolder"
  | "up"
  | "down"
  | "cancel"
  | "again"
  | "copyLink"
  | "remove";

const SHOWN_WHEN: Record<Action, (state: DownloadState) => boolean> = {
  pause: (state) => isActive(state) || state === "queued",
  resume: (state) => state === "paused",
  retry: (state) => state === "error",
  open: (state) => state === "done",
  openFolder: () => true,
  up: (state) => state === "queued" || state === "paused",
  down: (state) => state === "queued" || state === "paused",
  cancel: (state) => isActive(state) || ["queued", "paused", "error"].includes(state),
  again: (state) => ["done", "cancelled", "error"].includes(state),
  copyLink: () => true,
  remove: (state) => !isActive(state),
};

export const ACTIONS = Object.keys(SHOWN_WHEN) as Action[];

export function actionsFor(state: DownloadState): Action[] {
  return ACTIONS.filter((action) => SHOWN_WHEN[action](state));
}

// A failed download whose error names HTTP 401 asks for a login to the link's host: the full
// host, lower-cased, which is what the program keys its logins by.
export function loginHostOf(info: Pick<DownloadInfo, "state" | "error" | "url">): string | null {
  if (info.state !== "error" || info.error === null || !/\b401\b/.test(info.error)) return null;
  try {
    const host = new URL(info.url).hostname.toLowerCase();
    return host === "" ? null : host;
  } catch {
    return null;
  }
}

export function segmentLength(segment: Segment): number {
  return segment.end - segment.start + 1;
}

export function segmentFinished(segment: Segment): boolean {
  return segment.done >= segmentLength(segment);
}

// Pieces are shown for an HTTP download that knows its size and has segments; the bar only
// while it is not done.
export function hasPieces(info: DownloadInfo): boolean {
  return info.engine === "file" && info.segments !== null && info.segments.length > 0 && info.total !== null && info.total > 0;
}

// The speed-limit field: a number not below 0; anything else is no limit.
export function readLimit(text: string): number {
  const value = Number(text);
  return text.trim() === "" || !Number.isFinite(value) || value < 0 ? 0 : Math.floor(value);
}
