// The two orders of the list: the default one (what is running first, then what waits in queue
// order, then the rest newest first) and the order of a sorted column.

import { isActive, type DownloadInfo } from "../bridge/records";
import { sortKey, type ColumnId, type SortContext, type SortKey } from "./columns";

function defaultRank(info: DownloadInfo): number {
  if (isActive(info.state)) return 0;
  if (info.state === "queued") return 1;
  if (info.state === "paused" || info.state === "error") return 2;
  return 3;
}

export function compareDefault(a: DownloadInfo, b: DownloadInfo): number {
  const rank = defaultRank(a) - defaultRank(b);
  if (rank !== 0) return rank;
  if (defaultRank(a) === 1 || defaultRank(a) === 2) {
    if (a.queuePos !== b.queuePos) return a.queuePos - b.queuePos;
    return a.id - b.id;
  }
  return b.id - a.id;
}

export function defaultOrder(list: readonly DownloadInfo[]): DownloadInfo[] {
  return [...list].sort(compareDefault);
}

const collator = new Intl.Collator();

function compareKeys(a: SortKey, b: SortKey): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return collator.compare(String(a), String(b));
}

export interface SortOrder {
  column: ColumnId | null;
  desc: boolean;
}

// Sorted by a column: downloads without a key last either way; ties, newer (higher id) first.
export function sortRows(list: readonly DownloadInfo[], sort: SortOrder, context: SortContext): DownloadInfo[] {
  const column = sort.column;
  if (column === null) return [...list];
  const keyed = list.map((info) => ({ info, key: sortKey(column, info, context) }));
  keyed.sort((a, b) => {
    const aNone = a.key === undefined;
    const bNone = b.key === undefined;
    if (aNone || bNone) {
      if (aNone && bNone) return b.info.id - a.info.id;
      return aNone ? 1 : -1;
    }
    const result = compareKeys(a.key, b.key);
    if (result !== 0) return sort.desc ? -result : result;
    return b.info.id - a.info.id;
  });
  return keyed.map((entry) => entry.info);
}
