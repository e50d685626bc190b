// The two orders of the list: the default one (what is running first, then what waits in queue
// order, then the rest newest first) and the order of a sorted column.

import { isActive, type DownloadInfo } from "../bridge/records";
import { createCollationPlaces, type CollationPlaces } from "./collation";
import { inSlices } from "./slices";
import { sortKey, TEXT_COLUMNS, type ColumnId, type SortContext } from "./columns";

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

// Each text column's texts by their place in the collation (see collation.ts), kept while the
// page lives so that a sort compares numbers. Made anew when most of what it holds is gone.
const placesByColumn = new Map<ColumnId, CollationPlaces>();

export function collationPlaces(column: ColumnId, rows: number): CollationPlaces {
  let places = placesByColumn.get(column);
  if (places === undefined || places.size > 2 * rows + 1000) {
    places = createCollationPlaces();
    placesByColumn.set(column, places);
  }
  return places;
}

// Places the texts of a text column ahead of its first sort, then runs `then`. Returns the cancel.
export function prepareCollation(
  list: readonly DownloadInfo[],
  column: ColumnId,
  context: SortContext,
  then: () => void = () => {},
): () => void {
  if (!TEXT_COLUMNS.has(column)) {
    then();
    return () => {};
  }
  const places = collationPlaces(column, list.length);
  return inSlices(
    list.length,
    (from, to) => {
      const keys = list.slice(from, to).map((info) => sortKey(column, info, context));
      places.add(keys.filter((key): key is string => key !== undefined));
    },
    () => {
      places.number();
      then();
    },
  );
}

export interface SortOrder {
  column: ColumnId | null;
  desc: boolean;
}

// A download with its sort key, a text given as its place in the collation.
export interface Keyed {
  info: DownloadInfo;
  key: number | undefined;
}

function keyedRows(list: readonly DownloadInfo[], column: ColumnId, context: SortContext): Keyed[] {
  const keys = list.map((info) => sortKey(column, info, context));
  if (!TEXT_COLUMNS.has(column)) return list.map((info, i) => ({ info, key: keys[i] as number | undefined }));
  const places = collationPlaces(column, list.length);
  places.add(keys.filter((key): key is string => key !== undefined));
  return list.map((info, i) => {
    const key = keys[i];
    return { info, key: key === undefined ? undefined : places.placeOf(key as string) };
  });
}

// Sorted by a column, ascending: downloads without a key last; ties, newer (higher id) first.
export function ascending(list: readonly DownloadInfo[], column: ColumnId, context: SortContext): Keyed[] {
  const keyed = keyedRows(list, column, context);
  keyed.sort((a, b) => {
    if (a.key === undefined || b.key === undefined) {
      if (a.key === b.key) return b.info.id - a.info.id;
      return a.key === undefined ? 1 : -1;
    }
    const result = a.key - b.key;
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
    if (i === 0 || sorted[i - 1]!.key !== sorted[i]!.key) {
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
