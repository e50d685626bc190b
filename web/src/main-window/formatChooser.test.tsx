import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import type { ProbeOption, ProbeReply } from "../bridge/records";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { download } from "../testing/downloads";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { FormatChooser } from "./FormatChooser";
import { buildRequest, defaultOption, defaultSectionEnd, readSection, readTime } from "./formatChoice";

function option(id: string, kind: ProbeOption["kind"], height: number | null = null, ext = "mp4"): ProbeOption {
  return { id, kind, label: id, height, fps: null, codec: null, ext, sizeEstimate: null };
}

describe("the format chooser's rules", () => {
  it.each([
    { options: ["v2160", "v1440", "v1080", "v720", "a", "mp3"], chosen: "v1080" },
    { options: ["v2160", "v1440"], chosen: "v2160" },
    { options: ["a", "mp3"], chosen: "a" },
    { options: [], chosen: null },
  ])("chooses $chosen first among $options", ({ options, chosen }) => {
    const list = options.map((id) =>
      id.startsWith("v") ? option(id, "video", Number(id.slice(1))) : option(id, "audio", null, id === "mp3" ? "mp3" : "m4a"),
    );
    expect(defaultOption(list)?.id ?? null).toBe(chosen);
  });

  it.each([
    { text: "", seconds: 0 },
    { text: " 1:30 ", seconds: 90 },
    { text: "1:02:03", seconds: 3723 },
    { text: "45.5", seconds: 45.5 },
    { text: "1:2:3:4", seconds: null },
    { text: "-5", seconds: null },
    { text: "a:10", seconds: null },
  ])("reads the time $text as $seconds", ({ text, seconds }) => {
    expect(readTime(text)).toBe(seconds);
  });

  it("needs the end after the start, and ends a minute in at most", () => {
    expect(readSection("1:30", "1:30")).toBeNull();
    expect(readSection("", "1:02:03")).toEqual({ start: 0, end: 3723 });
    expect(defaultSectionEnd(30)).toBe("0:30");
    expect(defaultSectionEnd(600)).toBe("1:00");
    expect(defaultSectionEnd(null)).toBe("1:00");
  });

  it("leaves absent keys out of the request", () => {
    const base = { probeId: "p1", chosenFolder: null, bitrate: 192, force: false };
    const noSubs = { langs: [], embed: true };
    const noCut = { on: false, start: 0, end: 0, exact: false };
    expect(buildRequest({ ...base, option: option("f", "file", null, "zip"), subtitles: { langs: ["en"], embed: true }, section: { ...noCut, on: true } })).toEqual({
      probeId: "p1",
      optionId: "f",
      dir: "",
      force: false,
    });
    expect(
      buildRequest({ ...base, option: option("mp3", "audio", null, "mp3"), bitrate: 320, subtitles: noSubs, section: { on: true, start: 5, end: 9, exact: true } }),
    ).toEqual({ probeId: "p1", optionId: "mp3", dir: "", force: false, mp3Bitrate: 320, section: { start: 5, end: 9, exact: true } });
    expect(
      buildRequest({ ...base, chosenFolder: "/x", option: option("v", "video", 720), subtitles: { langs: ["fr", "en"], embed: false }, section: noCut }),
    ).toEqual({ probeId: "p1", optionId: "v", dir: "/x", force: false, subtitles: { langs: ["fr", "en"], embed: false } });
  });
});

const reply: ProbeReply = {
  probeId: "p7",
  url: "https://videos.example.com/v",
  title: "<b>Clip</b>",
  duration: 30,
  thumbnail: null,
  site: "videos.example.com",
  options: [option("v1080", "video", 1080), option("f", "file", null, "zip")],
  item: null,
  entries: [],
};

describe("the format chooser", () => {
  beforeEach(() => {
    useFrameStore.setState({ settings: defaultSettings({ downloadDir: "/home/u/Downloads" }), saveDir: "/home/u/Downloads" });
    useDownloadStore.setState({ items: {} });
  });

  it("shows remote text as text, and the category's folder for the chosen option", () => {
    const { element } = render(<FormatChooser reply={reply} onClose={() => {}} />);
    expect(element.querySelector("h2")!.textContent).toBe("<b>Clip</b>");
    expect(element.querySelector("b")).toBeNull();
    expect(element.textContent).toContain("/home/u/Videos");
  });

  it("starts the download, puts its record in the store and closes; a duplicate offers to download again", async () => {
    let closed = 0;
    const requests: unknown[] = [];
    fakeBridge.on("start_download", ({ request }) => {
      requests.push(request);
      if (requests.length === 1) throw { code: "duplicate", message: '"Clip" (1080p) is already downloaded.' };
      return download({ id: 42, state: "queued" });
    });
    const { element } = render(<FormatChooser reply={reply} onClose={() => closed++} />);
    click(byText(element, "Download", "button"));
    await settle();
    expect(element.querySelector("[role=alert]")!.textContent).toContain("is already downloaded.");
    click(byText(element, "Download again", "button"));
    await settle();
    expect(requests).toEqual([
      { probeId: "p7", optionId: "v1080", dir: "", force: false },
      { probeId: "p7", optionId: "v1080", dir: "", force: true },
    ]);
    expect(useDownloadStore.getState().items[42]?.state).toBe("queued");
    expect(closed).toBe(1);
  });

  it("works before the settings have arrived, saving to the page's folder", () => {
    useFrameStore.setState({ settings: null, saveDir: "/home/u/Downloads" });
    const { element } = render(<FormatChooser reply={reply} onClose={() => {}} />);
    expect(element.textContent).toContain("/home/u/Downloads");
  });

  it("sends nothing while the cut section is not valid", async () => {
    const { element } = render(<FormatChooser reply={reply} onClose={() => {}} />);
    click(byText(element, "Only part of it", "label").querySelector("input")!);
    const [from] = [...element.querySelectorAll<HTMLInputElement>("input[placeholder='0:30']")];
    typeInto(from!, "0:40");
    click(byText(element, "Download", "button"));
    await settle();
    expect(fakeBridge.callsOf("start_download")).toEqual([]);
    expect(element.textContent).toContain("Enter start and end times like 1:30, with the end after the start.");
  });

  it("shows the folder of imported settings, and a plain file by its kind rather than a play mark", async () => {
    const file = { ...reply, options: [option("f", "file", null, "zip")] };
    const { element } = render(<FormatChooser reply={file} onClose={() => {}} />);
    expect(element.textContent).not.toContain("▶");
    expect(element.textContent).toContain("🗜️");
    act(() => useFrameStore.getState().setSettings(defaultSettings({ downloadDir: "/mnt/imported" })));
    expect(element.textContent).toContain("/mnt/imported");
    fakeBridge.on("default_download_dir", () => "/home/u/Downloads");
    act(() => useFrameStore.getState().setSettings(defaultSettings({ downloadDir: null })));
    await settle();
    expect(element.textContent).toContain("/home/u/Downloads");
    // A video keeps its play mark.
    const video = render(<FormatChooser reply={reply} onClose={() => {}} />);
    expect(video.element.textContent).toContain("▶");
  });

  it("names Arabic subtitle tracks in Arabic, and keeps the site's name for other tracks", () => {
    const subtitled = { ...reply, subtitles: [{ code: "de", name: "German", auto: false }, { code: "en-orig", name: "English (Original)", auto: true }] };
    const { element } = render(<FormatChooser reply={subtitled} onClose={() => {}} />, "ar");
    const names = [...element.querySelectorAll("button[aria-pressed]")].map((button) => button.textContent);
    expect(names).toEqual(["الألمانية", "English (Original)"]);
  });

  it("stores a folder chosen with Change… and hands the applied settings to the frame", async () => {
    fakeBridge.on("choose_folder", () => "/mnt/big");
    fakeBridge.on("get_settings", () => defaultSettings({ downloadDir: "/old", theme: "dark" }));
    fakeBridge.on("set_settings", ({ settings }) => ({ ...(settings as object), connections: 16 }));
    fakeBridge.on("start_download", () => download({ id: 1 }));
    const { element } = render(<FormatChooser reply={{ ...reply, options: [option("f", "file", null, "zip")] }} onClose={() => {}} />);
    click(byText(element, "Change…", "button"));
    await settle();
    expect(fakeBridge.callsOf("choose_folder")).toEqual([{ current: "/home/u/Downloads" }]);
    expect(fakeBridge.callsOf("set_settings")[0]).toMatchObject({ settings: { downloadDir: "/mnt/big", theme: "dark" } });
    expect(useFrameStore.getState()).toMatchObject({ saveDir: "/mnt/big", settings: { downloadDir: "/mnt/big", connections: 16 } });
    click(byText(element, "Download", "button"));
    await settle();
    expect(fakeBridge.callsOf("start_download")[0]).toMatchObject({ request: { dir: "/mnt/big" } });
  });
});
