import { describe, expect, it } from "vitest";
import { createDownloadStore } from "../frame/downloadStore";
import { download } from "../testing/downloads";
import { createIncremental } from "./incremental";

describe("an incremental value", () => {
  it("is rebuilt only when a change matters, a download comes or goes, or its inputs change", () => {
    const store = createDownloadStore();
    store.getState().upsert(download({ id: 1, state: "downloading" }));
    store.getState().upsert(download({ id: 2, state: "queued" }));
    let builds = 0;
    const value = createIncremental<number>();
    const read = (deps: unknown[] = []) =>
      value(store.getState(), deps, (a, b) => a.state !== b.state, () => ++builds);

    expect(read()).toBe(1);
    store.getState().upsert(download({ id: 1, state: "downloading", progress: 0.7 }));
    store.getState().upsert(download({ id: 2, state: "queued", title: "renamed" }));
    expect(read()).toBe(1);
    store.getState().upsert(download({ id: 2, state: "paused" }));
    expect(read()).toBe(2);
    store.getState().upsert(download({ id: 3 }));
    expect(read()).toBe(3);
    expect(read(["other sort"])).toBe(4);
    expect(read(["other sort"])).toBe(4);
  });
});
