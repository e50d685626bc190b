import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { useMainStore } from "../frame/mainStore";
import { useProbeStore } from "../frame/probeStore";
import { useTableStore } from "../table/tableStore";
import { download } from "../testing/downloads";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { MainWindow } from "./MainWindow";

beforeEach(() => {
  useDownloadStore.setState({ items: {} });
  useFrameStore.setState({ settings: null, saveDir: "" });
  useMainStore.setState({ tools: null });
  useProbeStore.setState({ running: 0, error: null, reply: null, login: null });
  useTableStore.setState({ layout: null, selected: null, filter: { status: "all", category: "all", query: "" } });
});

describe("the whole page", () => {
  it("stands with none of the window's commands, then follows the downloads the events bring", async () => {
    const { element } = render(<MainWindow />);
    await settle();
    expect(element.textContent).toContain("Nothing yet. Paste a link above to start.");
    expect(element.textContent).toContain("Tools not found: yt-dlp, ffmpeg. Video and audio downloads need yt-dlp and ffmpeg;");

    act(() => fakeBridge.emit("download-update", download({ id: 4, title: "movie.mkv", state: "downloading", progress: 0.25 })));
    expect(element.querySelector("tr[data-id='4']")!.textContent).toContain("25%");
    act(() => fakeBridge.emit("download-update", download({ id: 4, title: "movie.mkv", state: "downloading", progress: 0.5 })));
    expect(element.querySelector("tr[data-id='4']")!.textContent).toContain("50%");
    act(() => fakeBridge.emit("download-removed", 4));
    expect(element.textContent).toContain("Nothing yet.");
  });

  it("goes from a pasted link to a download in the list", async () => {
    fakeBridge.on("list_downloads", () => []);
    fakeBridge.on("default_download_dir", () => "/home/u/Downloads");
    fakeBridge.on("get_settings", () => defaultSettings({ downloadDir: null }));
    fakeBridge.on("probe_url", ({ url }) => ({
      probeId: "p1",
      url,
      title: "big.iso",
      duration: null,
      thumbnail: null,
      site: "example.com",
      options: [{ id: "file", kind: "file", label: "file", height: null, fps: null, codec: null, ext: "iso", sizeEstimate: 4096 }],
      item: null,
      entries: [],
    }));
    fakeBridge.on("start_download", () => download({ id: 9, title: "big.iso", state: "queued", progress: null }));
    const { element } = render(<MainWindow />);
    await settle();
    typeInto(element.querySelector("input")!, "https://example.com/big.iso");
    click(byText(element, "Find formats", "button"));
    await settle();
    expect(element.textContent).toContain("Original file");
    expect(element.textContent).toContain("ISO · 4.0 KB");
    click(byText(element, "Download", "button"));
    await settle();
    expect(element.textContent).not.toContain("Original file");
    expect(element.querySelector("tr[data-id='9']")!.textContent).toContain("big.iso");
  });
});
