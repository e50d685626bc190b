import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadInfo, Settings } from "../bridge/records";
import { TABLE_KEY } from "../frame/storage";
import { download } from "../testing/downloads";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { DownloadsTable } from "./DownloadsTable";
import { defaultOrder } from "./order";
import { useTableStore } from "./tableStore";

function draw(list: DownloadInfo[], settings: Settings | null = defaultSettings()) {
  const items = Object.fromEntries(list.map((info) => [info.id, info]));
  const orderIds = defaultOrder(list).map((info) => info.id);
  const snapshot = { items, version: 0, changedSince: () => null };
  return render(<DownloadsTable snapshot={snapshot} orderIds={orderIds} settings={settings} />);
}

const rowIds = (element: HTMLElement) => [...element.querySelectorAll("tr[data-id]")].map((row) => Number(row.getAttribute("data-id")));
const press = (element: HTMLElement, key: string) =>
  act(() => {
    element.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });

beforeEach(() => {
  localStorage.clear();
  useTableStore.setState({ layout: null, filter: { status: "all", category: "all", query: "" }, selected: null, expanded: false });
});

describe("the downloads table", () => {
  it("sorts by a heading click and keeps the layout, the sort included, in local storage", () => {
    const { element } = draw([download({ id: 1, total: 5 }), download({ id: 2, total: 50 }), download({ id: 3, total: 7 })]);
    expect(rowIds(element)).toEqual([3, 2, 1]);
    click(byText(element, "Size", "th button"));
    expect(rowIds(element)).toEqual([2, 3, 1]);
    expect(element.querySelector("th[aria-sort]")!.getAttribute("aria-sort")).toBe("descending");
    expect(JSON.parse(localStorage.getItem(TABLE_KEY)!)).toEqual({
      columns: ["name", "size", "progress", "speed", "eta", "added"],
      sort: { column: "size", desc: true },
    });

    // Hiding the sorted column keeps its order.
    click(byText(element, "Columns", "button"));
    click(byText(element, "Size", "[role=dialog] label").querySelector("input")!);
    expect(rowIds(element)).toEqual([2, 3, 1]);
    expect(JSON.parse(localStorage.getItem(TABLE_KEY)!).columns).toEqual(["name", "progress", "speed", "eta", "added"]);
  });

  it("counts every tab over the whole list, filters by tab and search, and says when nothing matches", () => {
    const { element } = draw([
      download({ id: 1, state: "error", title: "alpha" }),
      download({ id: 2, state: "done", title: "beta" }),
    ]);
    expect(byText(element, /^Failed/, "[role=tab]").textContent).toBe("Failed 1");
    click(byText(element, /^Failed/, "[role=tab]"));
    expect(rowIds(element)).toEqual([1]);
    act(() => useTableStore.getState().setQuery("beta"));
    expect(rowIds(element)).toEqual([]);
    expect(element.textContent).toContain("No downloads match.");
    expect(byText(element, /^All/, "[role=tab]").textContent).toBe("All 2");
  });

  it("draws only the rows in view, and the matches of a search made far down the list", async () => {
    const { element } = draw(Array.from({ length: 1000 }, (_, i) => download({ id: i + 1, state: "done", title: `clip ${i + 1}` })));
    expect(rowIds(element).length).toBeLessThan(50);
    const scroller = element.querySelector<HTMLElement>("[aria-label=Downloads]")!;
    Object.defineProperty(scroller, "clientHeight", { configurable: true, value: 400 });
    Object.defineProperty(scroller, "scrollTop", { configurable: true, value: 900 * 36 });
    await act(async () => {
      scroller.dispatchEvent(new Event("scroll"));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
    expect(rowIds(element)).toContain(100);
    expect(rowIds(element)).not.toContain(1000);

    act(() => useTableStore.getState().setQuery("clip 777"));
    expect(rowIds(element)).toEqual([777]);
  });

  it("shows the empty-list text when there are no downloads at all", () => {
    const { element } = draw([]);
    expect(element.textContent).toContain("Nothing yet. Paste a link above to start.");
    expect(element.querySelector("table")).toBeNull();
  });

  it("moves the selection with the arrow keys over shown rows only, and deletes only what is not active", async () => {
    fakeBridge.on("remove_download", () => null);
    const list = [
      download({ id: 1, state: "done" }),
      download({ id: 2, state: "done" }),
      download({ id: 3, state: "downloading", title: "hidden" }),
    ];
    const { element } = draw(list);
    const table = element.querySelector<HTMLElement>("[tabindex='0']")!;
    act(() => useTableStore.getState().select(3));
    act(() => useTableStore.getState().setStatus("finished"));
    press(table, "ArrowUp");
    expect(useTableStore.getState().selected).toBe(3);
    press(table, "Delete");
    press(table, "ArrowDown");
    expect(useTableStore.getState().selected).toBe(2);
    press(table, "ArrowDown");
    press(table, "ArrowDown");
    expect(useTableStore.getState().selected).toBe(1);
    press(table, "Delete");
    await settle();
    expect(fakeBridge.callsOf("remove_download")).toEqual([{ id: 1 }]);
  });

  it("opens a finished download on double-click and shows the details of any other", async () => {
    fakeBridge.on("open_download", () => {
      throw "The file isn't there any more.";
    });
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { element } = draw([download({ id: 1, state: "done" }), download({ id: 2, state: "paused" })]);
    act(() => {
      element.querySelector("tr[data-id='2']")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    });
    expect(useTableStore.getState()).toMatchObject({ selected: 2, expanded: true });
    expect(element.querySelector("[aria-label='Download details']")).not.toBeNull();
    act(() => {
      element.querySelector("tr[data-id='1']")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    });
    await settle();
    expect(fakeBridge.callsOf("open_download")).toEqual([{ id: 1 }]);
    expect(alert).toHaveBeenCalledWith("The file isn't there any more.");
  });
});

describe("the details view", () => {
  it("asks for a login to the link's full host when the download failed with 401, then resumes it", async () => {
    fakeBridge.on("save_login", () => null);
    fakeBridge.on("resume_download", () => null);
    const failed = download({ id: 5, state: "error", error: "The server answered HTTP 401.", url: "https://WWW.Files.Example.com/a.zip" });
    const { element } = draw([failed, download({ id: 6, state: "error", error: "HTTP 4010", url: "https://x.example/b" })]);
    act(() => useTableStore.getState().select(5));
    expect(element.textContent).toContain("www.files.example.com asks for a username and password");
    const [user] = element.querySelectorAll<HTMLInputElement>("form input");
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(user, "ann");
      user!.dispatchEvent(new Event("input", { bubbles: true }));
    });
    click(byText(element, "Continue", "button"));
    await settle();
    expect(fakeBridge.callsOf("save_login")).toEqual([{ host: "www.files.example.com", user: "ann", password: "", remember: false }]);
    expect(fakeBridge.callsOf("resume_download")).toEqual([{ id: 5 }]);

    act(() => useTableStore.getState().select(6));
    expect(element.textContent).not.toContain("asks for a username");
  });

  it("shows each download's own speed limit and sends 0 for an empty field", async () => {
    fakeBridge.on("set_download_limit", () => null);
    const { element } = draw([download({ id: 1, speedLimitKbps: 300 }), download({ id: 2, speedLimitKbps: 0 })]);
    act(() => useTableStore.getState().select(1, true));
    const limit = () => element.querySelector<HTMLInputElement>("input[type=number]")!;
    expect(limit().value).toBe("300");
    act(() => useTableStore.getState().select(2, true));
    expect(limit().value).toBe("");
    expect(limit().placeholder).toBe("none");
    act(() => {
      limit().dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    });
    await settle();
    expect(fakeBridge.callsOf("set_download_limit")).toEqual([{ id: 2, kbps: 0 }]);
  });

  it("offers the actions of the state, pieces for an HTTP download, and no refresh box for a media one", () => {
    const segments = [
      { start: 0, end: 499, done: 500 },
      { start: 500, end: 999, done: 100 },
    ];
    const { element } = draw([
      download({ id: 1, state: "paused", engine: "file", total: 1000, segments, connections: 4 }),
      download({ id: 2, state: "paused", engine: "media" }),
    ]);
    act(() => useTableStore.getState().select(1, true));
    const buttons = [...element.querySelectorAll("[aria-label='Download details'] button")].map((b) => b.getAttribute("aria-label") ?? b.textContent);
    expect(buttons.slice(0, 7)).toEqual(["Resume", "Open folder", "Move up in queue", "Move down in queue", "Cancel", "Copy link", "Remove from list"]);
    expect(element.querySelector("[aria-label='Download pieces']")).not.toBeNull();
    expect(element.textContent).toContain("1 of 2 done");
    expect(element.textContent).toContain("Velmora engine (multi-connection) · 4 connections");
    expect(element.textContent).toContain("Refresh link");

    act(() => useTableStore.getState().select(2, true));
    expect(element.querySelector("[aria-label='Download pieces']")).toBeNull();
    expect(element.textContent).not.toContain("Refresh link");
  });
});
