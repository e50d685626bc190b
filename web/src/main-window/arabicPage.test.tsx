// The whole page in Arabic, every dialog open: the texts in their real fields, read right to
// left. A field whose placeholder is an Arabic sentence isn't turned left to right while it
// shows it, and every left-to-right run inside an Arabic text (template tokens, "(1–16)", the
// grabber's "+", a figure with its Latin unit) is isolated so it reads in order.

import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { DIALOG_IDS, useMainStore } from "../frame/mainStore";
import { useProbeStore } from "../frame/probeStore";
import { useTableStore } from "../table/tableStore";
import { download } from "../testing/downloads";
import { fakeBridge } from "../testing/fakeBridge";
import { render, settle } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { MainWindow } from "./MainWindow";

const ARABIC = /[\u0600-\u06ff]/;
const ISOLATED = /\u2066[^\u2069]*\u2069/g;
// Runs that scramble when left to the Arabic direction: braces, a range of figures ("16–1"), a
// leading "+", a figure with a Latin unit.
const FRAGILE = /[{}]|\d+[–-]\d|^\+|\d+ [a-z]+/;

function openPage() {
  useMainStore.setState({
    open: Object.fromEntries(DIALOG_IDS.map((id) => [id, true])) as Record<(typeof DIALOG_IDS)[number], boolean>,
  });
  return render(<MainWindow />, "ar");
}

// Texts as the reader meets them: text nodes outside left-to-right elements, option labels and
// placeholders, each with its isolated runs taken out.
function arabicTexts(root: HTMLElement): { where: string; text: string }[] {
  const found: { where: string; text: string }[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement!;
    if (parent.closest("[dir=ltr]") || parent.closest("bdi")) continue;
    found.push({ where: parent.tagName, text: node.textContent ?? "" });
  }
  for (const field of root.querySelectorAll<HTMLInputElement>("[placeholder]")) {
    if (field.getAttribute("dir") !== "ltr") found.push({ where: "placeholder", text: field.placeholder });
  }
  return found.filter(({ text }) => ARABIC.test(text)).map(({ where, text }) => ({ where, text: text.replace(ISOLATED, "") }));
}

beforeEach(() => {
  useDownloadStore.setState({ items: {} });
  useFrameStore.setState({ settings: null, saveDir: "" });
  useProbeStore.setState({ running: 0, error: null, reply: null, login: null });
  useTableStore.setState({ layout: null, selected: 7, expanded: true, filter: { status: "all", category: "all", query: "" } });
  const settings = defaultSettings({ language: "ar" });
  fakeBridge.on("get_settings", () => settings);
  fakeBridge.on("list_downloads", () => [
    download({ id: 7, title: "كتاب.pdf", ext: "pdf", total: 1536, downloaded: 1536 }),
    download({
      id: 8,
      state: "downloading",
      progress: 0.5,
      total: 2_500_000,
      downloaded: 1_250_000,
      speed: 120_000,
      eta: 75,
      segments: [
        { start: 0, end: 1_249_999, done: 1_250_000 },
        { start: 1_250_000, end: 2_499_999, done: 0 },
      ],
    }),
  ]);
  fakeBridge.on("has_proxy_password", () => false);
  fakeBridge.on("ytdlp_status", () => ({ version: "2025.01.15", updated: null, lastCheck: 1_700_000_000_000 }));
  fakeBridge.on("extension_info", () => ({ browsers: ["chrome"], folder: "/opt/velmora/extension", connected: false, stores: {} }));
  fakeBridge.on("app_info", () => ({ name: "Velmora", version: "1.1.1" }));
  fakeBridge.on("subscriptions_list", () => []);
  fakeBridge.on("running_queues", () => ["main"]);
  fakeBridge.on("take_open_urls", () => []);
  fakeBridge.on("report_pending", () => null);
  fakeBridge.on("tool_versions", () => ({ ytDlp: "2025.01.15", ffmpeg: "7.1", deno: "2.1.4", virusScanner: "ClamAV" }));
});

// Each case draws the whole page, which takes seconds on a loaded machine.
describe("the Arabic page", { timeout: 20_000 }, () => {
  it("leaves an empty field with an Arabic placeholder in the page's direction", async () => {
    const { element } = openPage();
    await settle();
    const checksum = element.querySelector<HTMLInputElement>("input[placeholder^='الصق قيمة MD5']");
    expect(checksum, "the checksum field of a finished download").not.toBeNull();
    for (const field of element.querySelectorAll<HTMLInputElement>("input[placeholder], textarea[placeholder]")) {
      if (ARABIC.test(field.placeholder) && field.value === "") expect(field.getAttribute("dir"), field.placeholder).not.toBe("ltr");
    }
  });

  it("isolates every left-to-right run inside an Arabic text", async () => {
    const { element } = openPage();
    await settle();
    const texts = arabicTexts(element);
    // The texts that hold such runs are on the page.
    const all = [...element.querySelectorAll("*")].map((node) => node.textContent).join("\n");
    for (const part of ["{title}", "(1–16)", "+ "]) expect(all).toContain(part);
    expect(texts.filter(({ text }) => FRAGILE.test(text))).toEqual([]);
  });

  it("writes no Arabic-Indic digit", async () => {
    const { element } = openPage();
    await settle();
    act(() => useTableStore.setState({ selected: 8 }));
    expect(element.textContent).toMatch(/\d/);
    expect(element.textContent).not.toMatch(/[\u0660-\u0669\u06f0-\u06f9]/);
  });

  it("names its controls and pictures in Arabic", async () => {
    const { element } = openPage();
    await settle();
    act(() => useTableStore.setState({ selected: 8 }));
    const names = [...element.querySelectorAll("[aria-label]")].map((node) => node.getAttribute("aria-label") ?? "");
    expect(names).toContain("أجزاء التنزيل");
    // The user's own names (a queue's) stay as the user wrote them.
    const queues = new Set(defaultSettings().queues.map((queue) => queue.name));
    expect(names.filter((name) => !ARABIC.test(name) && !queues.has(name))).toEqual([]);
  });

  it("shows the dialogs in their order, whatever order they were opened in", async () => {
    const { element } = openPage();
    await settle();
    const cards = [...element.querySelectorAll("main h2")].map((heading) => heading.textContent);
    const titles = ["اربط متصفحك", "قوائم الانتظار", "إضافة عدة روابط", "الاشتراكات", "جامع الملفات", "Velmora 1.1.1", "الإعدادات"];
    expect(cards.filter((title) => titles.includes(title ?? ""))).toEqual(titles);
  });
});
