import { act, useState } from "react";
import { describe, expect, it } from "vitest";
import type { GrabbedFile, GrabberResult } from "../bridge/records";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { scanTypes } from "./fileTypes";
import { shownFiles } from "./foundFiles";
import { SiteGrabberDialog } from "./SiteGrabberDialog";

const SITE = "https://files.example";
const FILES: GrabbedFile[] = [
  { url: `${SITE}/pub/a.zip`, name: "a.zip", ext: "zip", page: `${SITE}/` },
  { url: `${SITE}/pub/Report.PDF`, name: "Report.PDF", ext: "pdf", page: `${SITE}/docs/` },
  { url: `${SITE}/pub/`, name: "", ext: "zip", page: `${SITE}/` },
];

describe("the types a scan asks for", () => {
  it.each([
    { ticked: ["archives", "documents"] as const, other: "", types: ["zip", "rar", "7z", "tar", "gz", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "epub"] },
    { ticked: ["programs", "archives"] as const, other: "", types: ["exe", "msi", "apk", "iso", "zip", "rar", "7z", "tar", "gz"] },
    { ticked: ["programs"] as const, other: " .PSD, iso;;dmg\t.tar.gz ", types: ["exe", "msi", "apk", "iso", "psd", "dmg", "tar.gz"] },
    { ticked: [] as const, other: " , ; ", types: [] },
  ])("with $ticked and $other", ({ ticked, other, types }) => {
    expect(scanTypes(ticked, other)).toEqual(types);
  });
});

describe("the files shown", () => {
  it.each([
    { filter: "", urls: FILES.map((file) => file.url) },
    { filter: "report", urls: [`${SITE}/pub/Report.PDF`] },
    { filter: "ZIP", urls: [`${SITE}/pub/a.zip`] },
    { filter: "a.zip https", urls: [`${SITE}/pub/a.zip`] },
    { filter: "/pub/", urls: FILES.map((file) => file.url) },
  ])("with the filter $filter", ({ filter, urls }) => {
    expect(shownFiles(FILES, filter).map((file) => file.url)).toEqual(urls);
  });
});

function Harness() {
  const [shown, setShown] = useState(true);
  return shown ? <SiteGrabberDialog settings={defaultSettings()} onClose={() => setShown(false)} /> : null;
}

function open() {
  const { element } = render(<Harness />);
  const address = element.querySelector<HTMLInputElement>('input[placeholder^="https://"]')!;
  return {
    element,
    address,
    scanButton: () => element.querySelector<HTMLButtonElement>("button[type=submit]"),
    submit: () => act(() => address.form!.requestSubmit()),
    box: (label: string) => byText(element, label, "label").querySelector("input")!,
    lines: () => [...element.querySelectorAll("[role=status], [role=alert]")].map((line) => line.textContent),
    listed: () => [...element.querySelectorAll("li")].map((item) => item.textContent),
  };
}

// grabber_scan waits until the test answers or fails it.
function pendingScan(): { answer(result: GrabberResult): void; fail(error: unknown): void } {
  let answer!: (result: GrabberResult) => void;
  let fail!: (error: unknown) => void;
  const reply = new Promise<GrabberResult>((resolve, reject) => {
    answer = resolve;
    fail = reject;
  });
  fakeBridge.on("grabber_scan", () => reply);
  return { answer, fail };
}

describe("the site grabber dialog", () => {
  it("scans with the trimmed address, depth and types, shows progress and lists what it found, all ticked", async () => {
    const scan = pendingScan();
    const dialog = open();
    expect(dialog.scanButton()!.disabled).toBe(true);
    typeInto(dialog.address, `  ${SITE}/ `);
    click(dialog.box("Archives"));
    click(dialog.box("Documents"));
    click(dialog.box("Programs"));
    click(dialog.box("Archives"));
    const other = dialog.element.querySelector<HTMLInputElement>('input[placeholder^="Other types"]')!;
    typeInto(other, "zip");
    act(() => other.form!.requestSubmit());

    expect(fakeBridge.callsOf("grabber_scan")).toEqual([
      { url: `${SITE}/`, depth: 1, types: ["exe", "msi", "apk", "iso", "zip", "rar", "7z", "tar", "gz"] },
    ]);
    expect(dialog.scanButton()).toBeNull();
    expect(dialog.lines()).toEqual(["Read 0 pages, found 0 files…"]);
    act(() => fakeBridge.emit("grabber-progress", { pages: 3, files: 2, done: false }));
    expect(dialog.lines()).toEqual(["Read 3 pages, found 2 files…"]);

    scan.answer({ pages: 4, files: FILES, stopped: false });
    await settle();
    expect(dialog.lines()).toEqual(["Read 4 pages: 3 files."]);
    expect(dialog.listed()).toEqual(["zipa.zip", "pdfReport.PDF", `zip${SITE}/pub/`]);
    expect(byText(dialog.element, "Download 3 files", "button")).toBeTruthy();
    expect(dialog.element.querySelector("li")!.title).toBe(`${SITE}/pub/a.zip\nFound on ${SITE}/`);
    expect(dialog.scanButton()!.disabled).toBe(false);
  });

  it("downloads the ticked files among those shown, in list order, and keeps the list", async () => {
    const scan = pendingScan();
    fakeBridge.on("batch_add", () => 1);
    const dialog = open();
    typeInto(dialog.address, SITE);
    dialog.submit();
    scan.answer({ pages: 2, files: FILES, stopped: true });
    await settle();
    expect(dialog.lines()).toEqual(["Stopped after 2 pages: 3 files."]);

    click(dialog.element.querySelector<HTMLInputElement>('input[aria-label="a.zip"]')!);
    expect(byText(dialog.element, "Download 2 files", "button")).toBeTruthy();
    typeInto(dialog.element.querySelector<HTMLInputElement>('input[placeholder="Filter"]')!, "PUB/R");
    expect(dialog.listed()).toEqual(["pdfReport.PDF"]);
    click(byText(dialog.element, "Download 1 file", "button"));
    await settle();
    expect(fakeBridge.callsOf("batch_add")).toEqual([{ urls: [`${SITE}/pub/Report.PDF`], queue: "main", audio: false }]);
    expect(dialog.lines()).toEqual(["1 file is being added to the queue."]);
    expect(dialog.listed()).toEqual(["pdfReport.PDF"]);

    // Untick all, then tick all: the hidden files are ticked too.
    click(byText(dialog.element, "Untick all", "button"));
    expect((byText(dialog.element, /^Download \d+ files?$/, "button") as HTMLButtonElement).disabled).toBe(true);
    click(byText(dialog.element, "Tick all", "button"));
    typeInto(dialog.element.querySelector<HTMLInputElement>('input[placeholder="Filter"]')!, "");
    expect(byText(dialog.element, "Download 3 files", "button")).toBeTruthy();
  });

  it("shows a failed scan without a list, and a scan that found nothing without one either", async () => {
    const dialog = open();
    typeInto(dialog.address, "not an address");
    let scan = pendingScan();
    dialog.submit();
    scan.fail({ code: "error", message: "That isn't a valid web address." });
    await settle();
    expect(dialog.lines()).toEqual(["That isn't a valid web address."]);

    scan = pendingScan();
    dialog.submit();
    expect(dialog.lines()).toEqual(["Read 0 pages, found 0 files…"]);
    scan.answer({ pages: 2, files: [], stopped: false });
    await settle();
    expect(dialog.lines()).toEqual(["Read 2 pages: 0 files."]);
    expect(dialog.element.querySelector('input[placeholder="Filter"]')).toBeNull();
  });

  it("cannot scan without a type", () => {
    const dialog = open();
    typeInto(dialog.address, SITE);
    expect(dialog.scanButton()!.disabled).toBe(false);
    click(dialog.box("Archives"));
    click(dialog.box("Documents"));
    expect(dialog.scanButton()!.disabled).toBe(true);
    dialog.submit();
    expect(fakeBridge.callsOf("grabber_scan")).toEqual([]);
  });

  it("stops the crawl by its Stop button and whenever it closes", async () => {
    pendingScan();
    fakeBridge.on("grabber_stop", () => null);
    const dialog = open();
    typeInto(dialog.address, SITE);
    dialog.submit();
    click(byText(dialog.element, "Stop", "button"));
    expect(fakeBridge.callsOf("grabber_stop")).toHaveLength(1);

    click(byText(dialog.element, "Close", "button"));
    await settle();
    expect(dialog.element.querySelector("section")).toBeNull();
    expect(fakeBridge.callsOf("grabber_stop")).toHaveLength(2);
    // No longer listening: a late event changes nothing and breaks nothing.
    act(() => fakeBridge.emit("grabber-progress", { pages: 9, files: 9, done: true }));
  });
});
