import { describe, expect, it } from "vitest";
import type { DownloadInfo } from "../bridge/records";
import { fakeBridge } from "../testing/fakeBridge";
import { download } from "../testing/downloads";
import { createDownloadStore } from "./downloadStore";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("the download store", () => {
  it("follows the events: a new id is added, an update replaces the whole record, removal drops it", () => {
    const store = createDownloadStore();
    const before = store.getState().items;
    store.getState().upsert(download({ id: 1, title: "a", progress: 0.5 }));
    store.getState().upsert(download({ id: 1, title: "b", progress: null }));
    expect(store.getState().items[1]).toMatchObject({ title: "b", progress: null });
    expect(store.getState().items).not.toBe(before);

    const held = store.getState().items;
    store.getState().drop(99);
    expect(store.getState().items).toBe(held);
    store.getState().drop(1);
    expect(store.getState().items).toEqual({});
  });

  it("subscribes before it loads the list, and takes the list in reply order", async () => {
    const store = createDownloadStore();
    const list = deferred<DownloadInfo[]>();
    fakeBridge.on("list_downloads", () => list.promise);
    const connecting = store.getState().connect();
    await Promise.resolve();
    fakeBridge.emit("download-update", download({ id: 5, title: "from an event" }));
    list.resolve([download({ id: 7 }), download({ id: 3 })]);
    const stop = await connecting;
    expect(Object.keys(store.getState().items).sort()).toEqual(["3", "5", "7"]);

    stop();
    fakeBridge.emit("download-update", download({ id: 8 }));
    expect(store.getState().items[8]).toBeUndefined();
  });

  it("never lets the list overwrite a newer event, nor bring back a download removed meanwhile", async () => {
    const store = createDownloadStore();
    store.getState().upsert(download({ id: 4, state: "queued" }));
    const list = deferred<DownloadInfo[]>();
    fakeBridge.on("list_downloads", () => list.promise);
    const connecting = store.getState().connect();
    await new Promise((r) => setTimeout(r, 0));

    fakeBridge.emit("download-update", download({ id: 1, state: "done", progress: 1 }));
    fakeBridge.emit("download-removed", 2);
    list.resolve([
      download({ id: 1, state: "downloading", progress: 0.4 }),
      download({ id: 2, state: "paused" }),
      download({ id: 3, state: "queued" }),
      download({ id: 4, state: "downloading" }),
    ]);
    await connecting;

    const items = store.getState().items;
    expect(items[1]).toMatchObject({ state: "done", progress: 1 });
    expect(items[2]).toBeUndefined();
    expect(items[3]?.state).toBe("queued");
    // An event that came before the list was asked for is older than the list.
    expect(items[4]?.state).toBe("downloading");
  });

  it("takes a reply's record only when no event about it came after the call", () => {
    const store = createDownloadStore();
    const since = store.getState().mark();
    store.getState().upsert(download({ id: 9, state: "downloading" }));
    store.getState().upsertReply([download({ id: 9, state: "queued" })], since);
    expect(store.getState().items[9]?.state).toBe("downloading");

    const later = store.getState().mark();
    store.getState().drop(9);
    store.getState().upsertReply([download({ id: 9, state: "queued" })], later);
    expect(store.getState().items[9]).toBeUndefined();

    const fresh = store.getState().mark();
    store.getState().upsertReply([download({ id: 10, state: "queued" })], fresh);
    expect(store.getState().items[10]?.state).toBe("queued");
  });

  it("keeps what the events brought when the list fails", async () => {
    const store = createDownloadStore();
    fakeBridge.on("list_downloads", () => {
      throw { code: "error", message: "no" };
    });
    const connecting = store.getState().connect();
    fakeBridge.emit("download-update", download({ id: 2 }));
    await connecting;
    expect(Object.keys(store.getState().items)).toEqual(["2"]);
  });
});

describe("what changed since a version", () => {
  it("names replaced records, and says null once a download came or went or the log ran out", () => {
    const store = createDownloadStore();
    store.getState().upsert(download({ id: 1 }));
    store.getState().upsert(download({ id: 2 }));
    const seen = store.getState().version;
    expect(store.getState().changedSince(seen)).toEqual([]);
    store.getState().upsert(download({ id: 1, progress: 0.5 }));
    store.getState().upsert(download({ id: 2, progress: 0.5 }));
    store.getState().upsert(download({ id: 1, progress: 0.6 }));
    expect(store.getState().changedSince(seen)).toEqual([1, 2, 1]);
    store.getState().upsert(download({ id: 3 }));
    expect(store.getState().changedSince(seen)).toBeNull();

    const later = store.getState().version;
    store.getState().drop(3);
    expect(store.getState().changedSince(later)).toBeNull();
    for (let i = 0; i < 300; i++) store.getState().upsert(download({ id: 1, downloaded: i }));
    expect(store.getState().changedSince(later)).toBeNull();
  });
});
