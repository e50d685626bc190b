import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import type { ProbeReply } from "../bridge/records";
import { useFrameStore } from "../frame/frameStore";
import { useMainStore } from "../frame/mainStore";
import { useProbeStore } from "../frame/probeStore";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { linkOfDrop } from "./dropLink";
import { Footer } from "./Footer";
import { Header } from "./Header";
import { ListPicker } from "./ListPicker";
import { UrlBar } from "./UrlBar";

beforeEach(() => {
  useFrameStore.setState({ settings: null, saveDir: "" });
  useMainStore.setState({ tools: null });
  useMainStore.setState((state) => ({ open: Object.fromEntries(Object.keys(state.open).map((id) => [id, false])) as typeof state.open }));
  useProbeStore.setState({ running: 0, error: null, reply: null, login: null });
});

describe("a dropped link", () => {
  it.each([
    { uriList: "# a comment\r\nftp://x/y\r\n  HTTPS://Example.com/a.zip \r\nhttp://b", text: "", link: "HTTPS://Example.com/a.zip" },
    { uriList: "", text: "  https://example.com/b  ", link: "https://example.com/b" },
    { uriList: "file:///tmp/x", text: "just words", link: null },
    { uriList: "", text: "example.com/c", link: null },
  ])("of $uriList / $text is $link", ({ uriList, text, link }) => {
    expect(linkOfDrop({ uriList, text })).toBe(link);
  });
});

describe("the URL bar", () => {
  it("probes the trimmed link on Enter, and stays disabled while blank or busy", async () => {
    let answer!: (reply: ProbeReply) => void;
    fakeBridge.on("probe_url", () => new Promise((resolve) => (answer = resolve)));
    const { element } = render(<UrlBar />);
    const button = element.querySelector("button")!;
    const field = element.querySelector("input")!;
    expect(button.disabled).toBe(true);
    typeInto(field, "   ");
    expect(button.disabled).toBe(true);
    typeInto(field, "  https://example.com/f.iso ");
    act(() => {
      field.form!.requestSubmit();
    });
    expect(fakeBridge.callsOf("probe_url")).toEqual([{ url: "https://example.com/f.iso" }]);
    expect(button.textContent).toBe("Looking up…");
    expect(button.disabled).toBe(true);
    expect(field.value).toBe("  https://example.com/f.iso ");
    answer({ probeId: "p1", url: "", title: "", duration: null, thumbnail: null, site: "", options: [], item: null, entries: [] });
    await settle();
    expect(button.textContent).toBe("Find formats");
  });

  it("shows the program's refusal under the bar", async () => {
    fakeBridge.on("probe_url", () => {
      throw "Enter a link starting with http:// or https://";
    });
    const { element } = render(<UrlBar />);
    typeInto(element.querySelector("input")!, "ftp://example.com/");
    click(element.querySelector("button")!);
    await settle();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Enter a link starting with http:// or https://");
  });
});

describe("header and footer", () => {
  it("open the queue and list dialogs only once the settings are loaded", () => {
    const { element } = render(<Header />);
    click(byText(element, "Queues", "button"));
    expect(useMainStore.getState().open.queues).toBe(false);
    click(byText(element, "⚙ Settings", "button"));
    expect(useMainStore.getState().open.settings).toBe(true);
    act(() => useFrameStore.setState({ settings: defaultSettings() }));
    click(byText(element, "Queues", "button"));
    expect(byText(element, "Queues", "button").getAttribute("aria-expanded")).toBe("true");
  });

  it("show the tools' versions, and warn only about a missing yt-dlp or ffmpeg", () => {
    const { element } = render(<Footer />);
    expect(element.textContent).toBe("About");
    const cases = [
      [{ ytDlp: "2026.11.01", ffmpeg: "7.1", deno: "2.1.4" }, "Aboutyt-dlp 2026.11.01 · ffmpeg 7.1 · deno 2.1.4"],
      [{ ytDlp: "2023.03.04", ffmpeg: "5.1.6", deno: null }, "Aboutyt-dlp 2023.03.04 · ffmpeg 5.1.6"],
      [{ ytDlp: "2026.11.01", ffmpeg: null, deno: "2.1.4" }, "AboutTools not found: ffmpeg. Video and audio downloads need yt-dlp and ffmpeg; install them from your system's packages."],
      [{ ytDlp: null, ffmpeg: null, deno: null }, "AboutTools not found: yt-dlp, ffmpeg. Video and audio downloads need yt-dlp and ffmpeg; install them from your system's packages."],
    ] as const;
    for (const [tools, text] of cases) {
      act(() => useMainStore.getState().setTools(tools));
      expect(element.textContent).toBe(text);
    }
  });
});

describe("the list picker", () => {
  const reply: ProbeReply = {
    probeId: "p3",
    url: "https://videos.example.com/list",
    title: "Mix",
    duration: null,
    thumbnail: null,
    site: "videos.example.com",
    options: [],
    item: null,
    entries: [1, 2, 3].map((index) => ({ index, url: `u${index}`, title: `Item ${index}`, duration: 61, thumbnail: null })),
  };

  it("starts with nothing ticked, 1080p, numbered, in a folder, queue main; sends the ticked items and follows the batch", async () => {
    fakeBridge.on("add_list", ({ request }) => (request as { items: number[] }).items.length);
    const { element } = render(<ListPicker reply={reply} onClose={() => {}} />);
    expect(element.textContent).toContain("This link has 3 items · Open one to choose its quality");
    const download = byText(element, /^Download \d/, "button") as HTMLButtonElement;
    expect(download.disabled).toBe(true);
    click(element.querySelector("input[aria-label='Item 3']")!);
    click(element.querySelector("input[aria-label='Item 1']")!);
    expect(download.textContent).toBe("Download 2");
    click(download);
    await settle();
    expect(fakeBridge.callsOf("add_list")).toEqual([
      {
        request: { url: reply.url, items: [1, 3], quality: "1080", folder: true, title: "Mix", numbered: true, queue: "main" },
      },
    ]);
    expect(element.textContent).toContain("Looking up 0 of 2… 0 added");
    expect(download.disabled).toBe(true);
    act(() => fakeBridge.emit("batch-progress", { done: 2, total: 2, added: 1, skipped: 1 }));
    expect(element.textContent).toContain("Done: 1 added, 1 skipped (lists, duplicates or not downloadable).");
    expect(download.disabled).toBe(false);
  });

  it("opens one item's formats with Choose", async () => {
    fakeBridge.on("probe_url", () => new Promise(() => {}));
    const { element } = render(<ListPicker reply={reply} onClose={() => {}} />);
    click(element.querySelectorAll("li button")[1]!);
    expect(fakeBridge.callsOf("probe_url")).toEqual([{ url: reply.url, item: 2 }]);
  });
});
