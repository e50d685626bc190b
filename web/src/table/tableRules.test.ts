import { describe, expect, it } from "vitest";
import type { Category } from "../bridge/records";
import { download } from "../testing/downloads";
import { categoryOf } from "./category";
import { folderOf } from "./columns";
import { filterRows, tabCounts } from "./filter";
import { chooserList, moveColumn, nextSort, readLayout, toggleColumn, writeLayout } from "./layout";
import { defaultOrder, sortRows, type SortOrder } from "./order";

const context = { categories: [] as Category[], queues: [] };
const ids = (list: { id: number }[]) => list.map((info) => info.id);

describe("the default list order", () => {
  it("runs first, then waits in queue order (failed ones with the paused), then the rest newest first", () => {
    const list = [
      download({ id: 1, state: "done" }),
      download({ id: 2, state: "paused", queuePos: 5 }),
      download({ id: 3, state: "error", queuePos: 1 }),
      download({ id: 4, state: "queued", queuePos: 9 }),
      download({ id: 5, state: "queued", queuePos: 2 }),
      download({ id: 6, state: "downloading" }),
      download({ id: 7, state: "merging" }),
      download({ id: 8, state: "cancelled" }),
      download({ id: 9, state: "queued", queuePos: 2 }),
    ];
    expect(ids(defaultOrder(list))).toEqual([7, 6, 5, 9, 4, 3, 2, 8, 1]);
  });
});

describe("sorting by a column", () => {
  it("puts downloads without a key last in both directions", () => {
    const list = [
      download({ id: 1, state: "done", speed: null }),
      download({ id: 2, state: "downloading", speed: 100 }),
      download({ id: 3, state: "downloading", speed: 300 }),
      download({ id: 4, state: "done", speed: 999 }),
    ];
    expect(ids(sortRows(list, { column: "speed", desc: true }, context))).toEqual([3, 2, 4, 1]);
    expect(ids(sortRows(list, { column: "speed", desc: false }, context))).toEqual([2, 3, 4, 1]);
  });

  it("shows equal keys newer first in both directions, and compares texts as the locale does", () => {
    const list = [
      download({ id: 1, total: 10, title: "b" }),
      download({ id: 2, total: 10, title: "B" }),
      download({ id: 3, total: 5, title: "a" }),
    ];
    expect(ids(sortRows(list, { column: "size", desc: true }, context))).toEqual([2, 1, 3]);
    expect(ids(sortRows(list, { column: "size", desc: false }, context))).toEqual([3, 2, 1]);
    expect(ids(sortRows(list, { column: "name", desc: false }, context))).toEqual([3, 2, 1]);
    const numbered = [download({ id: 1, title: "File 10" }), download({ id: 2, title: "File 9" })];
    expect(ids(sortRows(numbered, { column: "name", desc: false }, context))).toEqual([1, 2]);
  });

  it("ranks states and counts a finished download as full progress", () => {
    const list = [
      download({ id: 1, state: "done", progress: null }),
      download({ id: 2, state: "downloading", progress: 0.5 }),
      download({ id: 3, state: "queued", progress: null }),
    ];
    expect(ids(sortRows(list, { column: "status", desc: false }, context))).toEqual([2, 3, 1]);
    expect(ids(sortRows(list, { column: "progress", desc: true }, context))).toEqual([1, 2, 3]);
  });

  it("cycles a heading: its first direction, the other one, then off", () => {
    let sort: SortOrder = { column: null, desc: false };
    const seen: SortOrder[] = [];
    for (let click = 0; click < 3; click++) seen.push((sort = nextSort(sort, "size")));
    expect(seen).toEqual([
      { column: "size", desc: true },
      { column: "size", desc: false },
      { column: null, desc: false },
    ]);
    expect(nextSort(sort, "name")).toEqual({ column: "name", desc: false });
    expect(nextSort({ column: "name", desc: false }, "added")).toEqual({ column: "added", desc: true });
  });
});

describe("tabs, categories and search", () => {
  const categories: Category[] = [{ id: "books", name: "Books", extensions: ["epub"], folder: null }];
  const list = [
    download({ id: 1, state: "error", title: "Foo report", url: "https://bar.example.com/r.pdf", ext: "pdf" }),
    download({ id: 2, state: "paused", title: "foo", url: "https://example.com/x", ext: "epub" }),
    download({ id: 3, state: "done", title: "Bar", url: "https://example.com/foo", ext: "mp4", category: "music" }),
    download({ id: 4, state: "converting", ext: "xyz", pageUrl: "https://www.tube.example/watch" }),
  ];

  it("counts each tab over the whole list", () => {
    expect(tabCounts(list)).toEqual({ all: 4, downloading: 1, waiting: 1, finished: 1, failed: 1 });
  });

  it.each([
    { filter: { status: "all", category: "all", query: "foo bar" }, shown: [1, 3] },
    { filter: { status: "all", category: "all", query: "  FOO  " }, shown: [1, 2, 3] },
    { filter: { status: "failed", category: "all", query: "" }, shown: [1] },
    { filter: { status: "all", category: "books", query: "" }, shown: [2] },
    { filter: { status: "all", category: "documents", query: "" }, shown: [1] },
    { filter: { status: "all", category: "other", query: "tube.example" }, shown: [4] },
    { filter: { status: "waiting", category: "music", query: "" }, shown: [] },
  ] as const)("shows $shown for $filter", ({ filter, shown }) => {
    expect(ids(filterRows(list, filter, categories))).toEqual(shown);
  });

  // What each query finds: every word, in any order and case, in the name, the file, the link,
  // the page or their sites (as the URL parser reads them, also where a link spells its host
  // otherwise). Letters fold as lower case does: "ß" stays "ß".
  const searched = [
    download({ id: 1, title: "Straße 2024.PDF", url: "https://Files.Example.org/a", file: "/home/user/Downloads/straße 2024.pdf" }),
    download({ id: 2, title: "تقرير سنوي.pdf", url: "https://docs.example/تقارير/1", file: null }),
    download({ id: 3, title: "clip", url: "https://مثال.example/v", pageUrl: "https://WWW.Tube.example/watch?v=1", file: null }),
    download({ id: 4, title: "ISTANBUL", url: "https://ex%41mple.com/x", file: null }),
  ];
  it.each([
    { query: "STRASSE", shown: [] },
    { query: "straße", shown: [1] },
    { query: "2024 files.example.org", shown: [1] },
    { query: "تقرير", shown: [2] },
    { query: "سنوي تقرير", shown: [2] },
    { query: "تقارير", shown: [2] },
    { query: "مثال", shown: [3] },
    { query: "xn--mgbh0fb", shown: [3] },
    { query: "tube.example", shown: [3] },
    { query: "istanbul", shown: [4] },
    { query: "example.com", shown: [4] },
    { query: "WATCH clip", shown: [3] },
    { query: "pdf", shown: [1, 2] },
  ])("the search $query finds $shown", ({ query, shown }) => {
    expect(ids(filterRows(searched, { status: "all", category: "all", query }, categories))).toEqual(shown);
  });

  it("finds a download by what its latest record says", () => {
    const before = download({ id: 1, title: "draft" });
    expect(ids(filterRows([before], { status: "all", category: "all", query: "draft" }, categories))).toEqual([1]);
    const after = { ...before, title: "final" };
    expect(ids(filterRows([after], { status: "all", category: "all", query: "draft" }, categories))).toEqual([]);
    expect(ids(filterRows([after], { status: "all", category: "all", query: "final" }, categories))).toEqual([1]);
  });

  it("finds a download's category: its own, a settings one, a built-in one, else other", () => {
    expect(categoryOf({ category: "music", ext: "zip" }, categories)).toBe("music");
    expect(categoryOf({ category: "", ext: "EPUB" }, categories)).toBe("books");
    expect(categoryOf({ category: "", ext: "7z" }, categories)).toBe("compressed");
    expect(categoryOf({ category: "", ext: "" }, categories)).toBe("other");
  });
});

describe("the stored layout", () => {
  it.each([
    { text: null, columns: ["name", "size", "progress", "speed", "eta", "added"], sort: { column: null, desc: false } },
    { text: "{not json", columns: ["name", "size", "progress", "speed", "eta", "added"], sort: { column: null, desc: false } },
    {
      text: '{"columns":["size","bogus","progress"],"sort":{"column":"speed","desc":true}}',
      columns: ["name", "size", "progress", "speed", "eta", "added"],
      sort: { column: "speed", desc: true },
    },
    {
      text: '{"columns":["progress","name"],"sort":{"column":"bogus","desc":true}}',
      columns: ["progress", "name"],
      sort: { column: null, desc: false },
    },
    { text: '{"columns":["name"],"sort":{"column":null,"desc":true}}', columns: ["name"], sort: { column: null, desc: true } },
  ])("reads $text", ({ text, columns, sort }) => {
    expect(readLayout(text)).toEqual({ columns, sort });
  });

  it("round-trips through its text", () => {
    const layout = { columns: ["queue", "name"] as const, sort: { column: "queue" as const, desc: false } };
    expect(readLayout(writeLayout({ columns: [...layout.columns], sort: layout.sort }))).toEqual(layout);
  });

  it("chooses columns: visible first, appended when ticked, name always kept, moved one step", () => {
    expect(chooserList(["size", "name"]).slice(0, 4)).toEqual([
      { id: "size", visible: true },
      { id: "name", visible: true },
      { id: "downloaded", visible: false },
      { id: "status", visible: false },
    ]);
    expect(toggleColumn(["name", "size"], "queue")).toEqual(["name", "size", "queue"]);
    expect(toggleColumn(["name", "size"], "size")).toEqual(["name"]);
    expect(toggleColumn(["name", "size"], "name")).toEqual(["name", "size"]);
    expect(moveColumn(["name", "size", "eta"], "size", -1)).toEqual(["size", "name", "eta"]);
    expect(moveColumn(["name", "size", "eta"], "eta", 1)).toEqual(["name", "size", "eta"]);
  });
});

describe("the folder shown", () => {
  it.each([
    { dir: "/home/u/Videos", file: "/home/u/Videos/a.mp4", shown: "/home/u/Videos" },
    { dir: "", file: "/home/u/Downloads/Show/a.mp4", shown: "/home/u/Downloads/Show" },
    { dir: "", file: null, shown: "" },
  ])("for dir $dir and file $file is $shown", ({ dir, file, shown }) => {
    expect(folderOf({ dir, file })).toBe(shown);
  });
});
