// The rows the table shows and the tab counts, rebuilt only when the list, the filter, the
// categories or the sort change in a way that can change them: a progress tick of a download
// changes neither unless the table is sorted by a figure that tick carries.

import { useRef } from "react";
import type { Category, DownloadInfo, Queue } from "../bridge/records";
import { sortKey, type SortContext } from "./columns";
import { filterRows, tabCounts, type Filter, type TabId } from "./filter";
import { createIncremental, type Snapshot } from "./incremental";
import { sortRows, type SortOrder } from "./order";

function searchFieldsDiffer(a: DownloadInfo, b: DownloadInfo): boolean {
  return a.title !== b.title || a.file !== b.file || a.url !== b.url || a.pageUrl !== b.pageUrl;
}

export function useShownRows(
  snapshot: Snapshot,
  orderIds: readonly number[],
  filter: Filter,
  sort: SortOrder,
  categories: readonly Category[],
  queues: readonly Queue[],
): { shown: number[]; counts: Record<TabId, number> } {
  const shownCache = useRef(createIncremental<number[]>());
  const countsCache = useRef(createIncremental<Record<TabId, number>>());
  const context: SortContext = { categories, queues };

  const { items } = snapshot;
  const shown = shownCache.current(
    snapshot,
    [orderIds, filter, sort.column, sort.desc, categories, queues],
    (a, b) =>
      a.state !== b.state ||
      a.category !== b.category ||
      a.ext !== b.ext ||
      searchFieldsDiffer(a, b) ||
      (sort.column !== null && sortKey(sort.column, a, context) !== sortKey(sort.column, b, context)),
    () => {
      const list = orderIds.map((id) => items[id]).filter((info): info is DownloadInfo => info !== undefined);
      return sortRows(filterRows(list, filter, categories), sort, context).map((info) => info.id);
    },
  );

  const counts = countsCache.current(
    snapshot,
    [orderIds],
    (a, b) => a.state !== b.state,
    () => tabCounts(Object.values(items)),
  );

  return { shown, counts };
}
