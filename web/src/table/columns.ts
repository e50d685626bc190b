// The table's columns in their canonical order, with how each one sorts. A sort key of
// undefined means "none": such downloads go last whichever way the column is sorted.

import { isActive, type Category, type DownloadInfo, type DownloadState, type Queue } from "../bridge/records";
import { siteOf } from "../frame/format";
import { categoryOf } from "./category";

export const COLUMN_IDS = [
  "name",
  "size",
  "downloaded",
  "status",
  "progress",
  "speed",
  "eta",
  "added",
  "finished",
  "category",
  "queue",
  "folder",
  "link",
  "page",
] as const;

export type ColumnId = (typeof COLUMN_IDS)[number];

export const DEFAULT_COLUMNS: readonly ColumnId[] = ["name", "size", "progress", "speed", "eta", "added"];

// Columns of figures: aligned to the end of the cell, digits of equal width.
export const NUMERIC_COLUMNS: ReadonlySet<ColumnId> = new Set(["size", "downloaded", "progress", "speed", "eta"]);

// Columns whose sort keys are texts, compared by the locale's collation.
export const TEXT_COLUMNS: ReadonlySet<ColumnId> = new Set(["name", "category", "queue", "folder", "link", "page"]);

// Sorting by these starts descending, by the others ascending.
const DESCENDING_FIRST: ReadonlySet<ColumnId> = new Set(["added", "finished", "size"]);

export function firstDirectionIsDescending(column: ColumnId): boolean {
  return DESCENDING_FIRST.has(column);
}

export function isColumnId(value: unknown): value is ColumnId {
  return typeof value === "string" && (COLUMN_IDS as readonly string[]).includes(value);
}

const STATE_RANK: Record<DownloadState, number> = {
  downloading: 0,
  merging: 0,
  converting: 0,
  finishing: 0,
  queued: 1,
  paused: 2,
  error: 3,
  cancelled: 4,
  done: 5,
};

export interface SortContext {
  categories: readonly Category[];
  queues: readonly Queue[];
}

export type SortKey = string | number | undefined;

// The folder a download is saved in: its own, else, for a record from before the program
// wrote the folder it chose itself, the folder of its finished file.
export function folderOf(info: Pick<DownloadInfo, "dir" | "file">): string {
  if (info.dir.trim() !== "" || info.file === null) return info.dir;
  const cut = info.file.lastIndexOf("/");
  return cut > 0 ? info.file.slice(0, cut) : info.dir;
}

export function sortKey(column: ColumnId, info: DownloadInfo, context: SortContext): SortKey {
  switch (column) {
    case "name":
      return info.title.toLowerCase();
    case "size":
      return info.total ?? undefined;
    case "downloaded":
      return info.downloaded;
    case "status":
      return STATE_RANK[info.state];
    case "progress":
      return info.state === "done" ? 1 : (info.progress ?? undefined);
    case "speed":
      return isActive(info.state) ? (info.speed ?? undefined) : undefined;
    case "eta":
      return isActive(info.state) ? (info.eta ?? undefined) : undefined;
    case "added":
      return info.createdAt;
    case "finished":
      return info.finishedAt ?? undefined;
    case "category":
      return categoryOf(info, context.categories);
    case "queue":
      return info.queue;
    case "folder":
      return folderOf(info).toLowerCase();
    case "link":
      return info.url.toLowerCase();
    case "page":
      return info.pageUrl === null ? undefined : info.pageUrl.toLowerCase();
  }
}

export function queueName(id: string, queues: readonly Queue[]): string {
  return queues.find((queue) => queue.id === id)?.name ?? id;
}

export { siteOf };
