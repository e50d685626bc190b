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
import { afterNextPaint, later } from "./slices";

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

  // The list as last shown, which prepare() sorts.
  let latest: { snapshot: Snapshot; orderIds: readonly number[]; context: SortContext } | null = null;

  const sortedAscending = (column: ColumnId) => {
    const { snapshot, orderIds, context } = latest!;
    return cacheOf(column)(
      snapshot,
      [orderIds, context.categories, context.queues],
      (a, b) => sortKey(column, a, context) !== sortKey(column, b, context),
      () => ascending(recordsOf(orderIds, snapshot.items), column, context),
    );
  };

  const shownRows = (
    snapshot: Snapshot,
    orderIds: readonly number[],
    filter: Filter,
    sort: SortOrder,
    categories: readonly Category[],
    queues: readonly Queue[],
  ): ShownRows => {
    const { items } = snapshot;
    latest = { snapshot, orderIds, context: { categories, queues } };
    const column = sort.column;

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

  // Sorts the list as last shown by `column` ahead of a click on its heading. The order is kept
  // as the click's own would be, so it serves only while the column's keys are unchanged.
  const prepare = (column: ColumnId) => {
    if (latest !== null) sortedAscending(column);
  };

  return Object.assign(shownRows, { prepare });
}

export function useShownRows(
  ...args: Parameters<ReturnType<typeof createShownRows>>
): ShownRows & { prepare: (column: ColumnId) => void } {
  const shownRows = useRef<ReturnType<typeof createShownRows> | null>(null);
  shownRows.current ??= createShownRows();
  const [snapshot, orderIds] = args;
  // Again when the list's order changes (a download comes, goes or changes state), not on every
  // progress tick; texts already made are kept. Only once the rows are on screen.
  useEffect(() => {
    let cancel = afterNextPaint(() => {
      cancel = prepareSearchTexts(recordsOf(orderIds, snapshot.items));
    });
    return () => cancel();
  }, [orderIds]);
  return { ...shownRows.current(...args), prepare: shownRows.current.prepare };
}

// Sorts the list by each visible column ahead of a first click on its heading, a column at a
// time between tasks once the rows are on screen: a text column's texts placed in the collation
// in slices, then the sort.
export function usePreparedSorts(
  snapshot: Snapshot,
  orderIds: readonly number[],
  columns: readonly ColumnId[],
  context: SortContext,
  prepare: (column: ColumnId) => void,
) {
  const { categories, queues } = context;
  useEffect(() => {
    const records = recordsOf(orderIds, snapshot.items);
    const cancels: (() => void)[] = [];
    const from = (at: number) => {
      const column = columns[at];
      if (column === undefined) return;
      const sort = () => {
        cancels.push(
          later(() => {
            prepare(column);
            from(at + 1);
          }),
        );
      };
      cancels.push(prepareCollation(records, column, { categories, queues }, sort));
    };
    cancels.push(afterNextPaint(() => from(0)));
    return () => cancels.forEach((cancel) => cancel());
    // Not again on every progress tick: a rename is placed, and a changed key sorted, by the
    // click that meets it.
  }, [orderIds, columns, categories, queues, prepare]);
}
