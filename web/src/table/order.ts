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

export interface Keyed {
  info: DownloadInfo;
  key: SortKey;
}

// Sorted by a column, ascending: downloads without a key last; ties, newer (higher id) first.
export function ascending(list: readonly DownloadInfo[], column: ColumnId, context: SortContext): Keyed[] {
  const keyed = list.map((info) => ({ info, key: sortKey(column, info, context) }));
  keyed.sort((a, b) => {
    const aNone = a.key === undefined;
    const bNone = b.key === undefined;
    if (aNone || bNone) {
      if (aNone && bNone) return b.info.id - a.info.id;
      return aNone ? 1 : -1;
    }
    const result = compareKeys(a.key, b.key);
    return result !== 0 ? result : b.info.id - a.info.id;
  });
  return keyed;
}

// The other direction without sorting again: the runs of equal keys in reverse order, each
// run keeping its newer-first order, and the downloads without a key still last.
export function descending(sorted: readonly Keyed[]): Keyed[] {
  const keyedEnd = sorted.findIndex((entry) => entry.key === undefined);
  const end = keyedEnd === -1 ? sorted.length : keyedEnd;
  const result: Keyed[] = [];
  let runEnd = end;
  for (let i = end - 1; i >= 0; i--) {
    if (i === 0 || compareKeys(sorted[i - 1]!.key, sorted[i]!.key) !== 0) {
      for (let j = i; j < runEnd; j++) result.push(sorted[j]!);
      runEnd = i;
    }
  }
  for (let i = end; i < sorted.length; i++) result.push(sorted[i]!);
  return result;
}

export function sortRows(list: readonly DownloadInfo[], sort: SortOrder, context: SortContext): DownloadInfo[] {
  if (sort.column === null) return [...list];
  const sorted = ascending(list, sort.column, context);
  return (sort.desc ? descending(sorted) : sorted).map((entry) => entry.info);
}
