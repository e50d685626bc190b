import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../bridge/records";
import { useMainStore } from "../frame/mainStore";
import { calls, fakeBridge } from "../testing/fakeBridge";
import { byText, choose, click, control, leave, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { useFrameStore } from "../frame/frameStore";
import { LANGUAGE_KEY } from "../frame/storage";
import { MainWindow } from "../main-window/MainWindow";
import { applyLanguageToDocument } from "../texts/language";
import { SettingsDialog } from "./SettingsDialog";
import { splitList } from "./settingsRules";

const STATUS = { version: "2025.01.15", updated: null, lastCheck: 0 };

let stored: Settings;

beforeEach(() => {
  stored = defaultSettings({
    catch: { enabled: true, extensions: ["zip", "iso"], minSize: 1000, skipSites: ["a.example", "b.example"] },
    proxy: { mode: "http", host: "proxy.lan", port: 3128, user: "ann" },
  });
  fakeBridge.on("get_settings", () => stored);
  fakeBridge.on("has_proxy_password", () => false);
  fakeBridge.on("ytdlp_status", () => STATUS);
  // The program answers with what it applied; here, what it was sent.
  fakeBridge.on("set_settings", ({ settings }) => settings);
  fakeBridge.on("set_proxy_password", () => null);
});

async function openDialog() {
  const onClose = vi.fn<(applied?: Settings) => void>();
  const onApplied = vi.fn<(applied: Settings) => void>();
  const { element } = render(<SettingsDialog onClose={onClose} onApplied={onApplied} />);
  await settle();
  const tab = (name: string) => click(byText(element, name, "[role=tab]"));
  const save = async () => {
    click(byText(element, "Save", "button"));
    await settle();
  };
  const sent = () => fakeBridge.callsOf("set_settings").at(-1)!.settings as Settings;
  return { element, onClose, onApplied, tab, save, sent };
}

describe("the list rule", () => {
  it.each([
    [" zip  .exe,pdf;;mp4 ;, 7z\n", ["zip", ".exe", "pdf", "mp4", "7z"]],
    ["", []],
    ["  ,;  ", []],
    ["ZIP *.Rar", ["ZIP", "*.Rar"]],
  ])("cuts %j into %j", (text, pieces) => {
    expect(splitList(text)).toEqual(pieces);
  });
});

describe("the settings dialog", () => {
  it("loads on opening and sends the whole record back on Save, then closes with the reply", async () => {
    fakeBridge.on("set_settings", ({ settings }) => ({ ...(settings as Settings), connections: 16 }));
    const { element, onClose, tab, save, sent } = await openDialog();
    expect(calls.map((call) => call.name).sort()).toEqual(["get_settings", "has_proxy_password", "ytdlp_status"]);
    expect(control(element, "Connections per download").value).toBe("8");
    expect(element.textContent).toContain("Version 2025.01.15 in use (came with Velmora)");

    tab("Browser downloads");
    expect(control<HTMLTextAreaElement>(element, "File types").value).toBe("zip iso");
    expect(control<HTMLTextAreaElement>(element, "Never catch downloads from these sites").value).toBe("a.example\nb.example");
    typeInto(control<HTMLTextAreaElement>(element, "File types"), "zip  .exe,pdf;;mp4");
    await save();

    expect(sent()).toEqual({ ...stored, catch: { ...stored.catch, extensions: ["zip", ".exe", "pdf", "mp4"] } });
    expect(fakeBridge.callsOf("set_proxy_password")).toEqual([]);
    expect(onClose).toHaveBeenCalledWith({ ...sent(), connections: 16 });
  });

  it.each([
    { typed: "", stored: 1, shownAfter: "1" },
    { typed: "0", stored: 1, shownAfter: "1" },
    { typed: "40", stored: 16, shownAfter: "16" },
    { typed: "-3", stored: 1, shownAfter: "1" },
    { typed: "2.5", stored: 2.5, shownAfter: "2.5" },
    { typed: "12", stored: 12, shownAfter: "12" },
  ])("stores $stored for connections typed as '$typed', keeping the text until the field is left", async ({ typed, stored: value, shownAfter }) => {
    const { element, save, sent } = await openDialog();
    const field = control(element, "Connections per download");
    typeInto(field, typed);
    expect(field.value).toBe(typed);
    leave(field);
    expect(field.value).toBe(shownAfter);
    await save();
    expect(sent().connections).toBe(value);
  });

  it("clamps every number field to its own bounds", async () => {
    const { element, tab, save, sent } = await openDialog();
    typeInto(control(element, "Downloads at the same time"), "11");
    tab("Speed");
    typeInto(control(element, "Limit all downloads to"), "2000000");
    typeInto(control(element, "Download at most"), "0");
    tab("Network");
    typeInto(control(element, "Port"), "");
    await save();
    expect(sent()).toMatchObject({ maxConcurrent: 10, speed: { limitKbps: 1_000_000, hourlyCapMb: 0 }, proxy: { port: 0 } });
  });

  it("shows the minimum size in whole KB and sends the stored bytes until the field is edited", async () => {
    const { element, tab, save, sent } = await openDialog();
    tab("Browser downloads");
    const field = control(element, "Minimum size");
    expect(field.value).toBe("1");
    await save();
    expect(sent().catch.minSize).toBe(1000);

    const again = await openDialog();
    again.tab("Browser downloads");
    const edited = control(again.element, "Minimum size");
    // The user clears the field and types 1 again.
    typeInto(edited, "");
    typeInto(edited, "1");
    await again.save();
    expect(again.sent().catch.minSize).toBe(1024);

    const fraction = await openDialog();
    fraction.tab("Browser downloads");
    const typed = control(fraction.element, "Minimum size");
    typeInto(typed, "1.5");
    leave(typed);
    expect(typed.value).toBe("1.5");
    await fraction.save();
    expect(fraction.sent().catch.minSize).toBe(1536);
  });

  it("starts the day profile at 09:00-17:00, 500 KB/s, and reads an unreadable time as midnight at once", async () => {
    const { element, tab, save, sent } = await openDialog();
    tab("Speed");
    const profile = control(element, "Use a different limit during part of the day");
    click(profile);
    expect(control(element, "From").value).toBe("09:00");
    expect(control(element, "to").value).toBe("17:00");
    typeInto(control(element, "limit to"), "800");
    click(profile);
    click(profile);
    expect(control(element, "limit to").value).toBe("500");

    const from = control(element, "From");
    typeInto(from, "");
    typeInto(control(element, "to"), "9:5");
    expect(control(element, "to").value).toBe("9:5");
    expect(control(element, "to").getAttribute("aria-invalid")).toBe("true");
    await save();
    expect(sent().speed.profile).toEqual({ from: 0, to: 0, limitKbps: 500 });

    leave(from);
    expect(from.value).toBe("00:00");
    typeInto(from, "7:30");
    leave(from);
    expect(from.value).toBe("07:30");
    await save();
    expect(sent().speed.profile?.from).toBe(450);
  });

  it("sends a typed proxy password after the record, whatever mode is chosen by then", async () => {
    fakeBridge.on("has_proxy_password", () => true);
    const { element, tab, save } = await openDialog();
    tab("Network");
    const password = control(element, "Password");
    expect(password.placeholder).toBe("(saved)");
    expect(password.value).toBe("");
    typeInto(password, " s3cret ");
    choose(control<HTMLSelectElement>(element, "Proxy"), "none");
    expect(element.querySelector("input[type=password]")).toBeNull();
    await save();
    expect(calls.map((call) => call.name).slice(-2)).toEqual(["set_settings", "set_proxy_password"]);
    expect(fakeBridge.callsOf("set_proxy_password")).toEqual([{ password: " s3cret " }]);
  });

  it("stays open with its edits and the error when the program refuses the record", async () => {
    fakeBridge.on("set_settings", () => {
      throw "Invalid argument settings: connections is not a whole number";
    });
    const { element, onClose, onApplied, save } = await openDialog();
    typeInto(control(element, "Connections per download"), "3");
    await save();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Invalid argument settings: connections is not a whole number");
    expect(control(element, "Connections per download").value).toBe("3");
    expect(onClose).not.toHaveBeenCalled();
    expect(onApplied).not.toHaveBeenCalled();
    expect(fakeBridge.callsOf("set_proxy_password")).toEqual([]);
  });

  it("hands over the applied record but stays open when the password cannot be stored", async () => {
    fakeBridge.on("set_proxy_password", () => {
      throw { code: "error", message: "Couldn't save the password in the system keyring." };
    });
    const { element, onClose, onApplied, tab, save } = await openDialog();
    tab("Network");
    typeInto(control(element, "Password"), "pw");
    await save();
    expect(element.querySelector("[role=alert]")!.textContent).toBe("Couldn't save the password in the system keyring.");
    expect(onApplied).toHaveBeenCalledWith(stored);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("shows the tab strip with nothing to edit when the settings cannot be read", async () => {
    fakeBridge.on("get_settings", () => {
      throw { code: "error", message: "The store is locked." };
    });
    const { element } = await openDialog();
    expect(element.querySelectorAll("[role=tab]")).toHaveLength(5);
    expect(element.querySelector("[role=tabpanel]")!.textContent).toBe("");
    expect(element.querySelector("[role=alert]")!.textContent).toBe("The store is locked.");
    expect((byText(element, "Save", "button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("imports at once, does nothing when the file dialog is cancelled, and shows a refused file", async () => {
    const imported = defaultSettings({ connections: 4 });
    const answers: unknown[] = [null, imported];
    fakeBridge.on("import_settings", () => {
      const next = answers.shift();
      if (next === undefined) throw { code: "error", message: "That file isn't Velmora settings." };
      return next;
    });
    const { element, onClose } = await openDialog();
    click(byText(element, "Import settings…", "button"));
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(element.querySelector("[role=alert]")).toBeNull();
    click(byText(element, "Import settings…", "button"));
    await settle();
    expect(onClose).toHaveBeenCalledWith(imported);

    const other = await openDialog();
    click(byText(other.element, "Import settings…", "button"));
    await settle();
    expect(other.element.querySelector("[role=alert]")!.textContent).toBe("That file isn't Velmora settings.");
    expect(other.onClose).not.toHaveBeenCalled();
  });

  it("resets the catch types to the defaults without saving", async () => {
    fakeBridge.on("catch_defaults", () => ({ enabled: true, extensions: ["zip", "rar", "7z"], minSize: 0, skipSites: [] }));
    const { element, tab } = await openDialog();
    tab("Browser downloads");
    click(byText(element, "Reset to defaults", "button"));
    await settle();
    expect(control<HTMLTextAreaElement>(element, "File types").value).toBe("zip rar 7z");
    expect(fakeBridge.callsOf("set_settings")).toEqual([]);
  });

  it("disables everything below the first box while browser downloads are not taken over", async () => {
    const { element, tab } = await openDialog();
    tab("Browser downloads");
    click(control(element, "Download these file types with Velmora"));
    expect(element.querySelector("fieldset")!.disabled).toBe(true);
  });

  it("edits categories: built-ins stay, a new one goes before other, folders are chosen or dropped", async () => {
    const folders: (string | null)[] = ["/home/u/Books", null];
    fakeBridge.on("choose_folder", () => folders.shift() ?? null);
    const { element, tab, save, sent } = await openDialog();
    tab("Categories");
    expect(element.querySelectorAll("[aria-label='Remove category']")).toHaveLength(0);
    expect(element.querySelectorAll("[aria-label='File types']")).toHaveLength(1);
    expect(element.textContent).toContain("Everything that isn't in another category.");

    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    click(byText(element, "+ Add category", "button"));
    click(byText(element, "+ Add category", "button"));
    vi.restoreAllMocks();
    const names = [...element.querySelectorAll<HTMLInputElement>("[aria-label='Category name']")];
    expect(names.map((field) => field.value)).toEqual(["Video", "New category", "New category", "Other"]);
    typeInto(names[1]!, "Books");
    const types = element.querySelectorAll<HTMLInputElement>("[aria-label='File types']");
    typeInto(types[1]!, "epub, mobi");
    click(element.querySelectorAll("[aria-label='Remove category']")[1]!);

    const folderButtons = () => element.querySelectorAll<HTMLButtonElement>("li button");
    click([...folderButtons()].filter((button) => button.textContent === "Folder…")[1]!);
    await settle();
    click([...folderButtons()].filter((button) => button.textContent === "Folder…")[0]!);
    await settle();
    expect(fakeBridge.callsOf("choose_folder")).toEqual([{}, { current: "/home/u/Videos" }]);
    click(byText(element, "Use the main folder", "button"));
    await save();
    expect(sent().categories).toEqual([
      { id: "video", name: "Video", extensions: ["mp4", "mkv"], folder: null },
      { id: "c1700000000000", name: "Books", extensions: ["epub", "mobi"], folder: "/home/u/Books" },
      { id: "other", name: "Other", extensions: [], folder: null },
    ]);
  });

  it("checks yt-dlp at once and says what came of it", async () => {
    const checks: unknown[] = [
      { result: "updated", version: "2025.02.01" },
      { result: "failed", message: "The release has no checksum; not installing it." },
    ];
    let finish!: () => void;
    fakeBridge.on("ytdlp_check_now", () => new Promise((resolve) => (finish = () => resolve(checks.shift()))));
    const { element } = await openDialog();
    fakeBridge.on("ytdlp_status", () => ({ version: "2025.02.01", updated: "2025.02.01", lastCheck: 1_700_000_000_000 }));
    click(byText(element, "Check now", "button"));
    expect((byText(element, "Checking…", "button") as HTMLButtonElement).disabled).toBe(true);
    finish();
    await settle();
    expect(element.querySelector("[role=status]")!.textContent).toBe("Updated to 2025.02.01.");
    expect(element.textContent).toMatch(/Version 2025\.02\.01 in use \(updated\) · last checked \S/);

    click(byText(element, "Check now", "button"));
    finish();
    await settle();
    expect(element.querySelector("[role=status]")!.textContent).toBe("The release has no checksum; not installing it.");

    fakeBridge.on("ytdlp_roll_back", () => STATUS);
    click(byText(element, "Roll back", "button"));
    await settle();
    expect(element.querySelector("[role=status]")!.textContent).toBe("Rolled back to the previous version.");
    expect(element.textContent).not.toContain("Roll back");
    expect(fakeBridge.callsOf("set_settings")).toEqual([]);
  });
});

describe("the settings dialog in the page", () => {
  beforeEach(() => {
    localStorage.clear();
    delete document.documentElement.dataset.theme;
    useFrameStore.setState({ settings: null, saveDir: "" });
    useMainStore.setState((state) => ({ open: { ...state.open, settings: false, queues: false } }));
  });

  it("applies a chosen theme and language only when Save returns, and the header's button drops edits", async () => {
    let answer!: () => void;
    fakeBridge.on("set_settings", ({ settings }) => new Promise((resolve) => (answer = () => resolve(settings))));
    const { element, texts } = render(<MainWindow />);
    texts.on("languageChanged", (language) => applyLanguageToDocument(language === "ar" ? "ar" : "en"));
    await settle();
    const header = (name: string) => byText(element.querySelector("header")!, name, "button");

    click(header("⚙ Settings"));
    await settle();
    typeInto(control(element, "Connections per download"), "2");
    click(header("⚙ Settings"));
    click(header("⚙ Settings"));
    await settle();
    expect(control(element, "Connections per download").value).toBe("8");

    choose(control<HTMLSelectElement>(element, "Language"), "ar");
    choose(control<HTMLSelectElement>(element, "Theme"), "dark");
    click(byText(element, "Save", "button"));
    await settle();
    expect(document.documentElement.dataset.theme).toBeUndefined();
    expect(texts.language).toBe("en");

    answer();
    await settle();
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(document.documentElement.dir).toBe("rtl");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("ar");
    expect(useFrameStore.getState().settings).toMatchObject({ language: "ar", theme: "dark" });
    expect(element.querySelector("#settings-panel")).toBeNull();
  });
});
