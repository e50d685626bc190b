import { act, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SubscriptionView } from "../bridge/records";
import { formatDate } from "../frame/format";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, choose, click, control, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { SubscriptionsDialog } from "./SubscriptionsDialog";

const CHECKED_AT = Date.UTC(2026, 2, 4, 10, 30);

function subscription(fields: Partial<SubscriptionView> = {}): SubscriptionView {
  return {
    id: "s1",
    url: "https://video.example/@chan/videos",
    title: "Chan",
    quality: "best",
    everyHours: 6,
    folder: true,
    queue: "main",
    enabled: true,
    lastCheck: 0,
    lastFound: 0,
    totalFound: 0,
    error: null,
    known: 4,
    ...fields,
  };
}

let stored: SubscriptionView[];

beforeEach(() => {
  stored = [];
  fakeBridge.on("subscriptions_list", () => stored);
});

// A command that waits until the test answers or fails it.
function pending<T>(name: string): { answer(value: T): void; fail(error: unknown): void } {
  let answer!: (value: T) => void;
  let fail!: (error: unknown) => void;
  fakeBridge.on(
    name,
    () =>
      new Promise<T>((resolve, reject) => {
        answer = resolve;
        fail = reject;
      }),
  );
  return { answer: (value) => act(() => answer(value)), fail: (error) => act(() => fail(error)) };
}

function Harness() {
  const [shown, setShown] = useState(true);
  const settings = defaultSettings({
    queues: [...defaultSettings().queues, { id: "night", name: "Night", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" }],
  });
  return shown ? <SubscriptionsDialog settings={settings} onClose={() => setShown(false)} /> : null;
}

async function openDialog() {
  const { element } = render(<Harness />);
  await settle();
  const address = control(element, "https://www.youtube.com/@channel or a playlist link");
  const followButton = () => element.querySelector<HTMLButtonElement>("button[type=submit]")!;
  return {
    element,
    address,
    followButton,
    row: (index: number) => element.querySelectorAll<HTMLElement>("li")[index]!,
    lines: () => [...element.querySelectorAll("[role=status], [role=alert]")].map((line) => line.textContent),
    submit: () => act(() => address.form!.requestSubmit()),
  };
}

describe("the subscriptions dialog", () => {
  it("lists each subscription with its last check, totals and error, and follows the program's changes until closed", async () => {
    stored = [
      subscription({ lastCheck: CHECKED_AT, lastFound: 2, totalFound: 7, error: "HTTP Error 500", quality: "720", everyHours: 1 }),
      subscription({ id: "s2", title: "Never", enabled: false }),
    ];
    const { element, row } = await openDialog();
    expect(row(0).textContent).toContain(`Checked ${formatDate(CHECKED_AT, "en")}: 2 new · 7 downloaded in total`);
    expect(row(0).textContent).toContain("HTTP Error 500");
    expect(byText(row(0), "Chan").closest("[title]")!.getAttribute("title")).toBe("https://video.example/@chan/videos");
    expect(control<HTMLSelectElement>(row(0), "Quality").value).toBe("720");
    expect(control<HTMLSelectElement>(row(0), "Check every").selectedOptions[0]!.textContent).toBe("Every hour");
    expect(row(1).textContent).toContain("Not checked yet · 0 downloaded in total");
    expect(control(row(1), "On").checked).toBe(false);

    stored = [];
    act(() => fakeBridge.emit("subscriptions-changed", null));
    await settle();
    expect(element.textContent).toContain("You don't follow any channel or playlist yet.");

    click(byText(element, "Close", "button"));
    const reads = fakeBridge.callsOf("subscriptions_list").length;
    act(() => fakeBridge.emit("subscriptions-changed", null));
    await settle();
    expect(fakeBridge.callsOf("subscriptions_list")).toHaveLength(reads);
  });

  it("follows the trimmed link with the chosen settings, reading the list meanwhile", async () => {
    const add = pending<SubscriptionView>("subscription_add");
    const dialog = await openDialog();
    expect(dialog.followButton().disabled).toBe(true);
    typeInto(dialog.address, "   ");
    expect(dialog.followButton().disabled).toBe(true);

    typeInto(dialog.address, "  https://video.example/@chan ");
    choose(control(dialog.element, "Quality"), "mp3");
    choose(control(dialog.element, "Check every"), "24");
    choose(control(dialog.element, "Queue"), "night");
    click(control(dialog.element, "Own folder"));
    dialog.submit();
    dialog.submit();
    expect(dialog.followButton().textContent).toBe("Reading the list…");
    expect(dialog.followButton().disabled).toBe(true);
    expect(fakeBridge.callsOf("subscription_add")).toEqual([
      { request: { url: "https://video.example/@chan", quality: "mp3", everyHours: 24, folder: false, queue: "night" } },
    ]);

    stored = [subscription()];
    add.answer(subscription({ known: 1 }));
    await settle();
    expect(dialog.lines()).toEqual(["Following Chan (1 video there now; only new ones download)."]);
    expect(dialog.address.value).toBe("");
    expect(dialog.followButton().textContent).toBe("Follow");
    expect(dialog.row(0).textContent).toContain("Chan");

    const refused = pending<SubscriptionView>("subscription_add");
    typeInto(dialog.address, "https://video.example/@chan");
    dialog.submit();
    expect(dialog.lines()).toEqual([]);
    refused.fail({ code: "error", message: "You already follow this channel or playlist." });
    await settle();
    expect(dialog.lines()).toEqual(["You already follow this channel or playlist."]);
    expect(dialog.address.value).toBe("https://video.example/@chan");
  });

  it("checks one subscription now with one busy mark for the whole dialog", async () => {
    stored = [subscription(), subscription({ id: "s2", title: "Other" })];
    const check = pending<number>("subscription_check");
    const dialog = await openDialog();
    click(byText(dialog.row(0), "Check now", "button"));
    expect(byText(dialog.row(0), "Checking…", "button")).toHaveProperty("disabled", true);
    expect(byText(dialog.row(1), "Check now", "button")).toHaveProperty("disabled", false);

    // An add started meanwhile takes the mark: the first row's button is free again.
    const add = pending<SubscriptionView>("subscription_add");
    typeInto(dialog.address, "https://video.example/@new");
    dialog.submit();
    expect(byText(dialog.row(0), "Check now", "button")).toHaveProperty("disabled", false);
    check.answer(3);
    await settle();
    expect(dialog.lines()).toEqual(["Chan: 3 new videos queued."]);
    expect(dialog.followButton().disabled).toBe(false);
    add.fail({ code: "error", message: "That link isn't a channel or playlist (it has no list of videos)." });
    await settle();
    expect(dialog.lines()).toEqual(["That link isn't a channel or playlist (it has no list of videos)."]);

    fakeBridge.on("subscription_check", () => Promise.reject({ code: "error", message: "Not found" }));
    click(byText(dialog.row(1), "Check now", "button"));
    await settle();
    expect(dialog.lines()).toEqual(["Not found"]);
    expect(fakeBridge.callsOf("subscription_check")).toEqual([{ id: "s1" }, { id: "s2" }]);
  });

  it("sends a row's change with its other values and shows it once stored; removes only when confirmed", async () => {
    stored = [subscription({ folder: false })];
    fakeBridge.on("subscription_update", ({ id, ...values }) => {
      stored = [{ ...stored[0]!, ...values }];
      return stored[0];
    });
    fakeBridge.on("subscription_remove", () => {
      stored = [];
      return null;
    });
    const dialog = await openDialog();
    choose(control(dialog.row(0), "Quality"), "480");
    await settle();
    click(control(dialog.row(0), "On"));
    await settle();
    expect(fakeBridge.callsOf("subscription_update")).toEqual([
      { id: "s1", enabled: true, quality: "480", everyHours: 6, folder: false },
      { id: "s1", enabled: false, quality: "480", everyHours: 6, folder: false },
    ]);
    expect(control<HTMLSelectElement>(dialog.row(0), "Quality").value).toBe("480");

    // A refused change leaves the row showing what is stored.
    fakeBridge.on("subscription_update", () => Promise.reject("Command subscription_update not found"));
    choose(control(dialog.row(0), "Check every"), "12");
    await settle();
    expect(control<HTMLSelectElement>(dialog.row(0), "Check every").value).toBe("6");
    expect(dialog.lines()).toEqual([]);

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    click(byText(dialog.row(0), "Remove", "button"));
    expect(confirm).toHaveBeenCalledWith("Stop following Chan? Downloaded files stay.");
    expect(fakeBridge.callsOf("subscription_remove")).toEqual([]);
    confirm.mockReturnValue(true);
    click(byText(dialog.row(0), "Remove", "button"));
    await settle();
    expect(fakeBridge.callsOf("subscription_remove")).toEqual([{ id: "s1" }]);
    expect(dialog.element.querySelector("li")).toBeNull();
    confirm.mockRestore();
  });
});
