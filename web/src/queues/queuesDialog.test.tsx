import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Queue, Settings } from "../bridge/records";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { download } from "../testing/downloads";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, choose, click, control, leave, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import type { TextLanguage } from "../texts/language";
import { QueuesDialog } from "./QueuesDialog";

const NIGHT: Queue = { id: "night", name: "Night", schedule: { start: 1320, stop: null, days: [] }, whenDone: "sleep" };

let running: string[];

beforeEach(() => {
  running = ["main"];
  useDownloadStore.setState({ items: {} });
  useFrameStore.setState({ settings: defaultSettings({ queues: [...defaultSettings().queues, NIGHT] }) });
  fakeBridge.on("running_queues", () => running);
  fakeBridge.on("set_settings", ({ settings }) => settings);
});

// The dialog as the frame shows it: always given the frame's settings of the moment.
function Framed({ onSaved, onClose }: { onSaved: (applied: Settings) => void; onClose: () => void }) {
  const settings = useFrameStore((state) => state.settings);
  return settings && <QueuesDialog settings={settings} onSaved={onSaved} onClose={onClose} />;
}

async function openDialog(language: TextLanguage = "en") {
  const onSaved = vi.fn<(applied: Settings) => void>();
  const onClose = vi.fn<() => void>();
  const { element, texts } = render(<Framed onSaved={onSaved} onClose={onClose} />, language);
  await settle();
  const entry = (index: number) => element.querySelectorAll<HTMLElement>("li")[index]!;
  const save = async () => {
    click(byText(element, texts.t("settings.save"), "button"));
    await settle();
  };
  const sentQueues = () => (fakeBridge.callsOf("set_settings").at(-1)!.settings as Settings).queues;
  return { element, onSaved, onClose, entry, save, sentQueues };
}

describe("the queues dialog", () => {
  it("shows each queue's run state and its waiting downloads as they change", async () => {
    act(() => {
      useDownloadStore.getState().upsert(download({ id: 1, queue: "night", state: "queued" }));
      useDownloadStore.getState().upsert(download({ id: 2, queue: "night", state: "paused" }));
      useDownloadStore.getState().upsert(download({ id: 3, queue: "night", state: "downloading" }));
      useDownloadStore.getState().upsert(download({ id: 4, queue: "main", state: "done" }));
    });
    const { entry } = await openDialog();
    expect(entry(0).textContent).toMatch(/0 waiting.*Running.*Stop/);
    expect(entry(1).textContent).toMatch(/2 waiting.*Stopped.*Start/);
    expect(entry(0).querySelector("[aria-label='Remove queue']")).toBeNull();
    expect(control(entry(1), "start at").value).toBe("22:00");
    expect(entry(1).textContent).toContain("(every day)");
    expect(control<HTMLSelectElement>(entry(1), "When it's done:").value).toBe("sleep");

    act(() => useDownloadStore.getState().upsert(download({ id: 3, queue: "night", state: "paused" })));
    expect(entry(1).textContent).toContain("3 waiting");
  });

  it("starts and stops at once and asks again which queues run", async () => {
    fakeBridge.on("start_queue", ({ queue }) => void running.push(queue as string));
    fakeBridge.on("stop_queue", ({ queue }) => void (running = running.filter((id) => id !== queue)));
    const { element, entry } = await openDialog();
    click(byText(entry(1), "Start", "button"));
    await settle();
    expect(entry(1).textContent).toContain("Running");
    click(byText(entry(0), "Stop", "button"));
    await settle();
    expect(entry(0).textContent).toContain("Stopped");
    expect(fakeBridge.callsOf("start_queue")).toEqual([{ queue: "night" }]);
    expect(fakeBridge.callsOf("stop_queue")).toEqual([{ queue: "main" }]);
    expect(fakeBridge.callsOf("running_queues")).toHaveLength(3);
    expect(fakeBridge.callsOf("set_settings")).toEqual([]);

    fakeBridge.on("stop_queue", () => {
      throw "Command stop_queue not found";
    });
    click(byText(entry(1), "Stop", "button"));
    await settle();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Command stop_queue not found");
  });

  it("adds a queue in the page's language that the program does not run before it is saved", async () => {
    fakeBridge.on("start_queue", () => null);
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const { element, entry, save, sentQueues } = await openDialog("ar");
    click(byText(element, "+ إضافة قائمة انتظار", "button"));
    vi.restoreAllMocks();
    expect(control(entry(2), "اسم قائمة الانتظار").value).toBe("قائمة انتظار جديدة");
    // Day names in the page's language, whatever the browser's own.
    expect(entry(2).querySelector("[role=group] button")!.textContent).toBe("الأحد");
    click(byText(entry(2), "تشغيل", "button"));
    await settle();
    expect(fakeBridge.callsOf("start_queue")).toEqual([{ queue: "q1700000000000" }]);
    expect(entry(2).textContent).toContain("متوقفة");
    expect(element.querySelector("[role=alert]")).toBeNull();
    await save();
    expect(sentQueues()[2]).toEqual({
      id: "q1700000000000",
      name: "قائمة انتظار جديدة",
      schedule: { start: null, stop: null, days: [] },
      whenDone: "nothing",
    });
  });

  it("reads schedule times at once, an unreadable one as no time, and keeps days in the order pressed", async () => {
    const { entry, save, sentQueues } = await openDialog();
    const night = entry(1);
    const start = control(night, "start at");
    const stop = control(night, "stop at");
    typeInto(start, "");
    typeInto(stop, "6:5");
    expect(stop.value).toBe("6:5");
    expect(stop.getAttribute("aria-invalid")).toBe("true");
    const days = night.querySelectorAll<HTMLButtonElement>("[role=group] button");
    expect([...days].map((day) => day.textContent)).toEqual(["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]);
    click(days[2]!);
    click(days[1]!);
    click(days[5]!);
    click(days[5]!);
    expect(days[2]!.getAttribute("aria-pressed")).toBe("true");
    expect(night.textContent).not.toContain("(every day)");
    choose(control<HTMLSelectElement>(night, "When it's done:"), "closeApp");
    await save();
    expect(sentQueues()[1]).toEqual({ ...NIGHT, schedule: { start: null, stop: null, days: [2, 1] }, whenDone: "closeApp" });

    typeInto(stop, "6:05");
    leave(stop);
    expect(stop.value).toBe("06:05");
    typeInto(start, "21:30");
    await save();
    expect(sentQueues()[1]!.schedule).toMatchObject({ start: 1290, stop: 365 });
  });

  it("saves the frame's settings of that moment with the working list, and takes the program's list back", async () => {
    const cleaned = [{ ...NIGHT, schedule: { start: 1320, stop: null, days: [1, 2] } }];
    fakeBridge.on("set_settings", ({ settings }) => ({ ...(settings as Settings), queues: [defaultSettings().queues[0]!, ...cleaned] }));
    const { entry, onSaved, onClose, save, sentQueues } = await openDialog();
    click(entry(1).querySelector("[aria-label='Remove queue']")!);
    act(() => useFrameStore.setState({ settings: { ...useFrameStore.getState().settings!, theme: "dark" } }));
    await save();
    const sent = fakeBridge.callsOf("set_settings")[0]!.settings as Settings;
    expect(sent.theme).toBe("dark");
    expect(sentQueues().map((queue) => queue.id)).toEqual(["main"]);
    expect(onSaved.mock.calls[0]![0].queues).toEqual([defaultSettings().queues[0], ...cleaned]);
    expect(onClose).toHaveBeenCalled();
  });

  it("stays open with the error when saving fails, and Cancel drops the edits", async () => {
    fakeBridge.on("set_settings", () => {
      throw { code: "error", message: "Invalid argument settings" };
    });
    const { element, entry, onClose, onSaved, save } = await openDialog();
    typeInto(control(entry(1), "Queue name"), "Nightly");
    await save();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Invalid argument settings");
    expect(control(entry(1), "Queue name").value).toBe("Nightly");
    expect(onClose).not.toHaveBeenCalled();
    click(byText(element, "Cancel", "button"));
    expect(onClose).toHaveBeenCalled();
    expect(onSaved).not.toHaveBeenCalled();
    expect(useFrameStore.getState().settings!.queues[1]!.name).toBe("Night");
  });
});
