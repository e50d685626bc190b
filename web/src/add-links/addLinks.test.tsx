import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { AddLinksDialog } from "./AddLinksDialog";
import { linksOfText } from "./links";

const SETTINGS = defaultSettings({
  queues: [
    { id: "main", name: "Main queue", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" },
    { id: "q1", name: "Night", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" },
  ],
});

function typeText(area: HTMLTextAreaElement, value: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(area, value);
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function choose(select: HTMLSelectElement, value: string): void {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

function open() {
  const onClose = vi.fn();
  const { element } = render(<AddLinksDialog settings={SETTINGS} onClose={onClose} />);
  return {
    element,
    onClose,
    area: element.querySelector("textarea")!,
    addButton: () => byText(element, /^Add \d+ links?$/, "button") as HTMLButtonElement,
    status: () => element.querySelector("[role=status]")?.textContent ?? null,
    alert: () => element.querySelector("[role=alert]")?.textContent ?? null,
  };
}

describe("the links of a text", () => {
  it.each([
    { text: "", links: [] },
    { text: "  https://a.example/x \n\n HTTP://B.example/y\tftp://c.example/z", links: ["https://a.example/x", "HTTP://B.example/y"] },
    { text: "https://a.example/x https://a.example/x www.d.example see:https://e.example", links: ["https://a.example/x", "https://a.example/x"] },
    { text: "Https://f.example/1\r\nhttp://", links: ["Https://f.example/1", "http://"] },
  ])("of $text", ({ text, links }) => {
    expect(linksOfText(text)).toEqual(links);
  });
});

describe("the add-links dialog", () => {
  it("counts what was typed, sends it with the queue and the audio flag, and follows the batch", async () => {
    fakeBridge.on("batch_add", () => 2);
    const dialog = open();
    expect(dialog.addButton().disabled).toBe(true);
    expect(byText(dialog.element, "0 links")).toBeTruthy();

    typeText(dialog.area, "https://a.example/1.zip\nhttps://a.example/1.zip\nHTTPS://b.example/2.zip\nnot a link\n");
    expect(byText(dialog.element, "3 links")).toBeTruthy();
    choose(dialog.element.querySelector("select")!, "q1");
    click(byText(dialog.element, "Audio only", "label").querySelector("input")!);
    click(dialog.addButton());
    await settle();

    expect(fakeBridge.callsOf("batch_add")).toEqual([
      { urls: ["https://a.example/1.zip", "https://a.example/1.zip", "HTTPS://b.example/2.zip"], queue: "q1", audio: true },
    ]);
    expect(dialog.status()).toBe("Looking up 0 of 2… 0 added");
    expect(dialog.addButton().disabled).toBe(true);
    act(() => fakeBridge.emit("batch-progress", { done: 1, total: 2, added: 1, skipped: 0 }));
    expect(dialog.status()).toBe("Looking up 1 of 2… 1 added");
    act(() => fakeBridge.emit("batch-progress", { done: 2, total: 2, added: 1, skipped: 1 }));
    expect(dialog.status()).toBe("Done: 1 added, 1 skipped (lists, duplicates or not downloadable).");
    expect(dialog.addButton().disabled).toBe(false);
    expect(dialog.area.value).toContain("not a link");
  });

  it("shows the finished line at once when the program keeps no link", async () => {
    fakeBridge.on("batch_add", () => 0);
    const dialog = open();
    typeText(dialog.area, "HTTPS://only-capitals.example/a");
    expect(dialog.addButton().textContent).toBe("Add 1 link");
    click(dialog.addButton());
    await settle();
    expect(dialog.status()).toBe("Done: 0 added, 0 skipped (lists, duplicates or not downloadable).");
  });

  it("keeps the finished line when the program reports every step before its reply", async () => {
    fakeBridge.on("batch_add", () => {
      fakeBridge.emit("batch-progress", { done: 1, total: 1, added: 1, skipped: 0 });
      return 1;
    });
    const dialog = open();
    typeText(dialog.area, "https://quick.example/a.zip");
    click(dialog.addButton());
    await settle();
    expect(dialog.status()).toBe("Done: 1 added, 0 skipped (lists, duplicates or not downloadable).");
    expect(dialog.addButton().disabled).toBe(false);
  });

  it("replaces the text with a loaded file, keeps it on a cancel and shows a failure", async () => {
    const answers: (string | null | Error)[] = ["\n  https://x.example/a https://x.example/b \n", null, new Error("gone")];
    fakeBridge.on("pick_link_list", () => {
      const answer = answers.shift();
      if (answer instanceof Error) throw { code: "error", message: "That file is too big for a list of links (over 1 MB)." };
      return answer;
    });
    const dialog = open();
    typeText(dialog.area, "https://typed.example/");
    click(byText(dialog.element, "Load file…", "button"));
    await settle();
    expect(dialog.area.value).toBe("https://x.example/a https://x.example/b");
    expect(byText(dialog.element, "2 links")).toBeTruthy();

    click(byText(dialog.element, "Load file…", "button"));
    await settle();
    expect(dialog.area.value).toBe("https://x.example/a https://x.example/b");

    click(byText(dialog.element, "Load file…", "button"));
    await settle();
    expect(dialog.alert()).toBe("That file is too big for a list of links (over 1 MB).");
    expect(dialog.area.value).toBe("https://x.example/a https://x.example/b");
  });

  it("shows a refused batch in its error line and closes by its button", async () => {
    fakeBridge.on("batch_add", () => {
      throw "invalid args `queue` for command `batch_add`: expected a string";
    });
    const dialog = open();
    typeText(dialog.area, "https://a.example/");
    click(dialog.addButton());
    await settle();
    expect(dialog.alert()).toBe("invalid args `queue` for command `batch_add`: expected a string");
    expect(dialog.status()).toBeNull();
    click(byText(dialog.element, "Close", "button"));
    expect(dialog.onClose).toHaveBeenCalledOnce();
  });
});
