// The rows the table shows and the tab counts, rebuilt only when the list, the filter, the
// categories or the sort change in a way that can change them: a progress tick of a download
// changes neither unless the table is sorted by a figure that tick carries.
//
// The whole list is sorted once and the filter picks from it: the sort is a total order (ties
// go by id), so filtering a sorted list keeps the order that sorting the filtered one would
// give, and a key typed into the search or a tab chosen does not sort again. The search reads
// texts made once per record (see filter.ts).

import { useEffect, useRef } from "react";
import type { Category, DownloadInfo, Queue } from "../bridge/records";
import type { Items } from "../frame/downloadStore";
import { sortKey, type ColumnId, type SortContext } from "./columns";
import { prepareSearchTexts, rowFilter, tabCounts, type Filter, type TabId } from "./filter";
import { createIncremental, type Snapshot } from "./incremental";
import { ascending, descending, prepareCollation, type Keyed, type SortOrder } from "./order";

export interface ShownRows {
  shown: readonly number[];
  counts: Record<TabId, number>;
}

function searchFieldsDiffer(a: DownloadInfo, b: DownloadInfo): boolean {
  return a.title !== b.title || a.file !== b.file || a.url !== b.url || a.pageUrl !== b.pageUrl;
}

function recordsOf(ids: readonly number[], items: Items): DownloadInfo[] {
  return ids.map((id) => items[id]).filter((info): info is DownloadInfo => info !== undefined);
}

export function createShownRows() {
  // One per column sorted so far: sorting by a column again, while its keys are unchanged,
  // does not sort again.
  const ascendingCaches = new Map<ColumnId, ReturnType<typeof createIncremental<readonly Keyed[]>>>();
  const sortedCache = createIncremental<readonly number[]>();
  const shownCache = createIncremental<readonly number[]>();
  const countsCache = createIncremental<Record<TabId, number>>();

  const cacheOf = (column: ColumnId) => {
    let cache = ascendingCaches.get(column);
    if (cache === undefined) {
      cache = createIncremental<readonly Keyed[]>();
      ascendingCaches.set(column, cache);
    }
    return cache;
  };

  return (
    snapshot: Snapshot,
    orderIds: readonly number[],
    filter: Filter,
    sort: SortOrder,
    categories: readonly Category[],
    queues: readonly Queue[],
  ): ShownRows => {
    const { items } = snapshot;
    const context: SortContext = { categories, queues };
    const column = sort.column;
    const sortedAscending = (column: ColumnId) =>
      cacheOf(column)(
        snapshot,
        [orderIds, categories, queues],
        (a, b) => sortKey(column, a, context) !== sortKey(column, b, context),
        () => ascending(recordsOf(orderIds, items), column, context),
      );

    // Kept for both directions: turning the sort around does not sort again.
    const sortedUp = column === null ? null : sortedAscending(column);
    const sorted = sortedCache(
      snapshot,
      [orderIds, sortedUp, sort.desc],
      () => false,
      () => (sortedUp === null ? orderIds : (sort.desc ? descending(sortedUp) : sortedUp).map((entry) => entry.info.id)),
    );

    const shown = shownCache(
      snapshot,
      [sorted, filter, categories],
      (a, b) => a.state !== b.state || a.category !== b.category || a.ext !== b.ext || searchFieldsDiffer(a, b),
      () => {
        const passes = rowFilter(filter, categories);
        if (passes === null) return sorted;
        return sorted.filter((id) => {
          const info = items[id];
          return info !== undefined && passes(info);
        });
      },
    );

    const counts = countsCache(
      snapshot,
      [orderIds],
      (a, b) => a.state !== b.state,
      () => tabCounts(Object.values(items)),
    );

    return { shown, counts };
  };
}

export function useShownRows(...args: Parameters<ReturnType<typeof createShownRows>>): ShownRows {
  const shownRows = useRef<ReturnType<typeof createShownRows> | null>(null);
  shownRows.current ??= createShownRows();
  const [snapshot, orderIds] = args;
  // Again when the list's order changes (a download comes, goes or changes state), not on every
  // progress tick; texts already made are kept.
  useEffect(() => prepareSearchTexts(recordsOf(orderIds, snapshot.items)), [orderIds]);
  return shownRows.current(...args);
}

// Places the texts of the visible text columns in the collation ahead of a first sort by one.
export function usePreparedCollation(snapshot: Snapshot, orderIds: readonly number[], columns: readonly ColumnId[], context: SortContext) {
  const { categories, queues } = context;
  useEffect(() => {
    const records = recordsOf(orderIds, snapshot.items);
    const cancels = columns.map((column) => prepareCollation(records, column, { categories, queues }));
    return () => cancels.forEach((cancel) => cancel());
    // Not again on every progress tick: a rename is placed by the sort that meets it.
  }, [orderIds, columns, categories, queues]);
}
