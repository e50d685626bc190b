import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { useMainStore } from "../frame/mainStore";
import { useProbeStore } from "../frame/probeStore";
import { defaultSettings } from "../testing/settings";
import { fakeBridge } from "../testing/fakeBridge";
import { settle } from "../testing/render";
import { adoptPageStart, startPage, startPageEarly } from "./startPage";

let stop: (() => void) | null = null;

beforeEach(() => {
  useFrameStore.setState({ settings: null, saveDir: "" });
  useMainStore.setState({ tools: null, reportKind: null, updateOffer: null });
  useMainStore.setState((state) => ({ open: { ...state.open, extension: false } }));
  useDownloadStore.setState({ items: {} });
  fakeBridge.on("probe_url", ({ url }) => ({ probeId: "p", url, title: "", duration: null, thumbnail: null, site: "", options: [], item: null, entries: [] }));
});

afterEach(() => {
  stop?.();
  stop = null;
});

describe("page start-up", () => {
  it("probes only the last of the links waiting, and again on every open-url", async () => {
    const waiting = [["https://a.example/1", "https://a.example/2", "https://a.example/3"], ["https://b.example/"]];
    fakeBridge.on("take_open_urls", () => waiting.shift() ?? []);
    stop = startPage();
    await settle();
    expect(fakeBridge.callsOf("probe_url")).toEqual([{ url: "https://a.example/3" }]);
    fakeBridge.emit("open-url", null);
    await settle();
    expect(fakeBridge.callsOf("probe_url")).toEqual([{ url: "https://a.example/3" }, { url: "https://b.example/" }]);
    expect(useProbeStore.getState().reply?.url).toBe("https://b.example/");
  });

  it("opens a link handed over while the first take is on its way", async () => {
    const waiting = [[], ["https://late.example/"]];
    fakeBridge.on("take_open_urls", () => {
      const taken = waiting.shift() ?? [];
      if (waiting.length === 1) fakeBridge.emit("open-url", null);
      return taken;
    });
    stop = startPage();
    await settle();
    expect(fakeBridge.callsOf("probe_url")).toEqual([{ url: "https://late.example/" }]);
  });

  it("shows what is missing when the later commands do not exist yet", async () => {
    stop = startPage();
    await settle();
    expect(useMainStore.getState()).toMatchObject({ tools: { ytDlp: null, ffmpeg: null, deno: null }, reportKind: null });
    expect(useMainStore.getState().open.extension).toBe(false);
    expect(useFrameStore.getState().settings).toBeNull();
  });

  it("takes the settings, the program's folder when none is set, and opens what asks to be opened", async () => {
    fakeBridge.on("get_settings", () => defaultSettings({ downloadDir: null }));
    fakeBridge.on("default_download_dir", () => "/home/u/Downloads");
    fakeBridge.on("extension_info", () => ({ browsers: [], folder: null, connected: false, stores: {} }));
    fakeBridge.on("report_pending", () => ({ at: 1, version: "1.1.1", error: "boom" }));
    fakeBridge.on("tool_versions", () => ({ ytDlp: "2026.11.01", ffmpeg: "7.1", deno: "2.1" }));
    stop = startPage();
    await settle();
    expect(useFrameStore.getState().saveDir).toBe("/home/u/Downloads");
    expect(useMainStore.getState()).toMatchObject({ reportKind: "crash", tools: { ffmpeg: "7.1" } });
    expect(useMainStore.getState().open.extension).toBe(true);

    fakeBridge.emit("app-update", { version: "1.2.0", current: "1.1.1", notes: null });
    expect(useMainStore.getState().updateOffer?.version).toBe("1.2.0");
  });

  it("ends its subscriptions when torn down", async () => {
    fakeBridge.on("list_downloads", () => []);
    stop = startPage();
    await settle();
    stop();
    stop = null;
    fakeBridge.emit("download-update", { id: 3, state: "queued" });
    fakeBridge.emit("app-update", { version: "9", current: "1", notes: null });
    expect(useDownloadStore.getState().items).toEqual({});
    expect(useMainStore.getState().updateOffer).toBeNull();
  });

  it("is begun once when begun before the view, which takes it over, teardown and all", async () => {
    fakeBridge.on("list_downloads", () => []);
    startPageEarly();
    startPageEarly();
    stop = adoptPageStart();
    await settle();
    expect(fakeBridge.callsOf("list_downloads")).toHaveLength(1);
    stop();
    stop = null;
    fakeBridge.emit("download-update", { id: 3, state: "queued" });
    expect(useDownloadStore.getState().items).toEqual({});
    // A later mount begins a start of its own.
    stop = adoptPageStart();
    await settle();
    expect(fakeBridge.callsOf("list_downloads")).toHaveLength(2);
  });
});
