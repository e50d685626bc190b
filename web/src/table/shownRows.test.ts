import { describe, expect, it } from "vitest";
import type { Category, DownloadInfo } from "../bridge/records";
import { createDownloadStore } from "../frame/downloadStore";
import { download } from "../testing/downloads";
import { COLUMN_IDS } from "./columns";
import { filterRows, type Filter } from "./filter";
import { createIncremental } from "./incremental";
import { defaultOrder, sortRows, type SortOrder } from "./order";
import { createShownRows } from "./useShownRows";

const categories: Category[] = [{ id: "books", name: "Books", extensions: ["epub"], folder: null }];
const queues = [{ id: "main", name: "Main queue", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" as const }];

// Titles with ties, case and Arabic; downloads with and without each sort key.
function fixture(): DownloadInfo[] {
  return [
    download({ id: 1, title: "Report.pdf", ext: "pdf", state: "done", total: 10, finishedAt: 5 }),
    download({ id: 2, title: "report.PDF", ext: "pdf", state: "error", total: 10, pageUrl: "https://www.docs.example/r" }),
    download({ id: 3, title: "تقرير سنوي.pdf", ext: "pdf", state: "downloading", speed: 300, eta: 9, progress: 0.5, total: null }),
    download({ id: 4, title: "Book.epub", ext: "epub", state: "paused", queuePos: 1, total: 7, dir: "/b" }),
    download({ id: 5, title: "clip.mp4", ext: "mp4", state: "downloading", speed: 100, eta: 30, progress: null, total: 99 }),
    download({ id: 6, title: "Report.pdf", ext: "pdf", state: "queued", queuePos: 0, total: 10, category: "books" }),
  ];
}

function storeOf(list: DownloadInfo[]) {
  const store = createDownloadStore();
  store.getState().upsertReply(list, store.getState().mark());
  return store;
}

const FILTERS: Filter[] = [
  { status: "all", category: "all", query: "" },
  { status: "all", category: "all", query: "report" },
  { status: "downloading", category: "all", query: "" },
  { status: "all", category: "books", query: "" },
  { status: "all", category: "documents", query: "pdf" },
  { status: "failed", category: "all", query: "docs.example" },
];

const SORTS: SortOrder[] = [{ column: null, desc: false }, ...COLUMN_IDS.flatMap((column) => [false, true].map((desc) => ({ column, desc })))];

describe("the shown rows", () => {
  // The table sorts the whole list once and filters the sorted list; the rows and their order
  // must be those of filtering first and sorting what is left.
  it("are the filtered downloads in the sorted order, for every filter and sort, before and after updates", () => {
    const store = storeOf(fixture());
    // One table per filter and sort, each kept across the updates as the page keeps its own.
    const tables = FILTERS.map(() => SORTS.map(() => createShownRows()));
    const order = createIncremental<number[]>();
    const check = () => {
      const { items } = store.getState();
      const orderIds = order(
        store.getState(),
        [],
        (a, b) => a.state !== b.state || a.queuePos !== b.queuePos,
        () => defaultOrder(Object.values(items)).map((info) => info.id),
      );
      for (const [f, filter] of FILTERS.entries()) {
        for (const [s, sort] of SORTS.entries()) {
          const { shown } = tables[f]![s]!(store.getState(), orderIds, filter, sort, categories, queues);
          const ordered = orderIds.map((id) => items[id]!);
          const expected = sortRows(filterRows(ordered, filter, categories), sort, { categories, queues }).map((info) => info.id);
          expect([filter, sort, shown]).toEqual([filter, sort, expected]);
        }
      }
    };
    check();
    // A progress tick, a tick that changes a sort key, a rename, a state change.
    store.getState().upsert({ ...store.getState().items[3]!, progress: 0.6 });
    check();
    store.getState().upsert({ ...store.getState().items[5]!, speed: 900, eta: 1 });
    check();
    store.getState().upsert({ ...store.getState().items[4]!, title: "Annual report.epub" });
    check();
    store.getState().upsert({ ...store.getState().items[5]!, state: "error" });
    check();
  });
});

describe("an order sorted ahead of a click", () => {
  it("is the click's own order, and is made again once a tick changes its keys", () => {
    const store = storeOf(fixture());
    const table = createShownRows();
    const orderIds = defaultOrder(Object.values(store.getState().items)).map((info) => info.id);
    const all = FILTERS[0]!;
    const show = (sort: SortOrder) => table(store.getState(), orderIds, all, sort, categories, queues).shown;
    const expected = (sort: SortOrder) => sortRows(orderIds.map((id) => store.getState().items[id]!), sort, { categories, queues }).map((info) => info.id);
    show({ column: null, desc: false });
    for (const column of ["speed", "name"] as const) table.prepare(column);
    store.getState().upsert({ ...store.getState().items[5]!, speed: 900 });
    store.getState().upsert({ ...store.getState().items[1]!, title: "zzz.pdf" });
    for (const sort of [{ column: "speed", desc: true }, { column: "name", desc: false }] as const) {
      expect(show(sort)).toEqual(expected(sort));
    }
  });
});
