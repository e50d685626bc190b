import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { AppUpdateInfo, ExtensionInfo, Report } from "../bridge/records";
import { fakeBridge } from "../testing/fakeBridge";
import { byText, click, render, settle, typeInto } from "../testing/render";
import { defaultSettings } from "../testing/settings";
import { AboutDialog } from "./AboutDialog";
import { COMPONENTS, componentShown } from "./components";
import { ExtensionDialog } from "./ExtensionDialog";
import { ReportDialog } from "./ReportDialog";
import { UpdateDialog, updatePercent } from "./UpdateDialog";

const buttons = (root: ParentNode) => [...root.querySelectorAll("button")].map((button) => button.textContent);

describe("the browser-extension dialog", () => {
  const info = (fields: Partial<ExtensionInfo>): ExtensionInfo => ({ browsers: [], folder: null, connected: false, stores: {}, ...fields });

  it("offers the stores that have links, in their fixed order", async () => {
    fakeBridge.on("extension_info", () => info({ stores: { firefox: "https://addons.example/f", edge: "https://edge.example/e", chrome: "" } }));
    fakeBridge.on("plugin:opener|open_url", () => null);
    const { element } = render(<ExtensionDialog onClose={() => {}} />);
    await settle();
    expect(buttons(element)).toEqual(["Later", "Get it from Microsoft Edge Add-ons", "Get it from Firefox Add-ons"]);
    click(byText(element, "Get it from Microsoft Edge Add-ons", "button"));
    expect(fakeBridge.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://edge.example/e" }]);
  });

  it("walks through loading the folder, and turns into one line when the extension connects", async () => {
    fakeBridge.on("extension_info", () => info({ browsers: ["edge", "chrome"], folder: "/opt/velmora/extension" }));
    fakeBridge.on("open_extensions_page", () => {
      throw "Couldn't open the browser: No such file or directory";
    });
    const { element } = render(<ExtensionDialog onClose={() => {}} />);
    await settle();
    expect(buttons(element)).toEqual(["Later", "Open Microsoft Edge extensions", "Open Google Chrome extensions", "Copy path", "Show folder"]);
    click(byText(element, "Open Google Chrome extensions", "button"));
    await settle();
    expect(fakeBridge.callsOf("open_extensions_page")).toEqual([{ browser: "chrome" }]);
    expect(element.querySelector("[role=alert]")?.textContent).toBe("Couldn't open the browser: No such file or directory");

    act(() => fakeBridge.emit("extension-connected", null));
    expect(element.textContent).toContain("✓ The browser extension is connected.");
    expect(fakeBridge.callsOf("extension_info")).toHaveLength(1);
  });

  it("says when there is no browser and no folder", async () => {
    fakeBridge.on("extension_info", () => info({}));
    const { element } = render(<ExtensionDialog onClose={() => {}} />);
    await settle();
    expect(element.textContent).toContain("Edge or Chrome wasn't found.");
    expect(byText(element, "This build doesn't include the extension.").className).toContain("text-danger");
    // The card may wait for as long as the window is open: its spinner stops turning.
    const spinner = byText(element, "Waiting for the extension to connect…", "p").querySelector<HTMLElement>("[aria-hidden=true]")!;
    expect(spinner.style.animation).toMatch(/ \d+$/);
  });
});

describe("the about dialog", () => {
  it.each([
    { search: "", count: COMPONENTS.length },
    { search: "  MIT ", count: COMPONENTS.filter((c) => c.license.includes("MIT")).length },
    { search: "ffmpeg lgpl", count: 1 },
    { search: "nothing like this", count: 0 },
  ])("shows the components that match $search", ({ search, count }) => {
    expect(COMPONENTS.filter((component) => componentShown(component, search))).toHaveLength(count);
  });

  it("checks for updates and hands an offer to the frame", async () => {
    const offer: AppUpdateInfo = { version: "1.2.0", current: "1.1.1", notes: null };
    fakeBridge.on("app_info", () => ({ name: "Velmora", version: "1.1.1" }));
    fakeBridge.on("app_update_check", () => offer);
    const onUpdate = vi.fn();
    const { element } = render(<AboutDialog onUpdate={onUpdate} onReport={() => {}} onClose={() => {}} />);
    await settle();
    expect(element.querySelector("h2")?.textContent).toBe("Velmora 1.1.1");
    click(byText(element, "Check for updates", "button"));
    await settle();
    expect(element.querySelector("[role=status]")?.textContent).toBe("Velmora 1.2.0 is available.");
    expect(onUpdate).toHaveBeenCalledWith(offer);

    fakeBridge.on("app_update_check", () => {
      throw { code: "error", message: "Couldn't check for updates: Couldn't connect to the server." };
    });
    click(byText(element, "Check for updates", "button"));
    await settle();
    expect(element.querySelector("[role=status]")?.textContent).toBe("Couldn't check for updates: Couldn't connect to the server.");
  });
});

describe("the update dialog", () => {
  const update: AppUpdateInfo = { version: "1.2.0", current: "1.1.1", notes: "Faster queues." };

  it.each([
    { done: 10, total: null, percent: null },
    { done: 10, total: 0, percent: null },
    { done: 50, total: 200, percent: 25 },
    { done: 300, total: 200, percent: 100 },
  ])("shows $done of $total as $percent", ({ done, total, percent }) => {
    expect(updatePercent({ done, total })).toBe(percent);
  });

  it("shows the offer's notes when the change notes come back empty", async () => {
    fakeBridge.on("app_changelog", () => []);
    const { element } = render(<UpdateDialog update={update} settings={null} onSettings={() => {}} onClose={() => {}} />);
    await settle();
    expect(fakeBridge.callsOf("app_changelog")).toEqual([{ after: "1.1.1" }]);
    expect(element.textContent).toContain("Faster queues.");

    fakeBridge.on("app_changelog", () => [{ version: "1.2.0", date: "2025-06-01", added: ["Queues"], fixed: [], removed: ["Old"] }]);
    const other = render(<UpdateDialog update={{ ...update, notes: null }} settings={null} onSettings={() => {}} onClose={() => {}} />);
    await settle();
    expect(other.element.textContent).toContain("1.2.0 2025-06-01AddedQueuesRemovedOld");
  });

  it("saves the box, shows the download and comes back usable after a failure", async () => {
    let fail: (reason: unknown) => void = () => {};
    fakeBridge.on("app_changelog", () => []);
    fakeBridge.on("set_settings", ({ settings }) => settings);
    fakeBridge.on("app_update_install", () => new Promise((_, reject) => (fail = reject)));
    const onSettings = vi.fn();
    const { element } = render(<UpdateDialog update={update} settings={defaultSettings({ autoUpdate: false })} onSettings={onSettings} onClose={() => {}} />);
    await settle();
    expect(document.activeElement?.textContent).toBe("Download and install");
    click(element.querySelector("input[type=checkbox]")!);
    click(byText(element, "Download and install", "button"));
    await settle();
    expect(onSettings).toHaveBeenCalledWith(expect.objectContaining({ autoUpdate: true }));
    expect(element.textContent).toContain("Downloading the update…");
    act(() => fakeBridge.emit("app-update-progress", { done: 512, total: 1024 }));
    expect(element.textContent).toContain("Downloading the update… 50%");
    expect([...element.querySelectorAll("button")].every((button) => button.disabled)).toBe(true);

    await act(async () => fail({ code: "error", message: "Update download failed: The signature is from another key." }));
    await settle();
    expect(element.querySelector("[role=alert]")?.textContent).toBe("Update download failed: The signature is from another key.");
    expect([...element.querySelectorAll("button")].some((button) => button.disabled)).toBe(false);
  });

  it("skips the version and closes", async () => {
    fakeBridge.on("app_changelog", () => []);
    fakeBridge.on("app_update_skip", () => defaultSettings({ skipVersion: "1.2.0" }));
    const onClose = vi.fn();
    const onSettings = vi.fn();
    const { element } = render(<UpdateDialog update={update} settings={null} onSettings={onSettings} onClose={onClose} />);
    click(byText(element, "Skip this version", "button"));
    await settle();
    expect(fakeBridge.callsOf("app_update_skip")).toEqual([{ version: "1.2.0" }]);
    expect(onSettings).toHaveBeenCalledWith(expect.objectContaining({ skipVersion: "1.2.0" }));
    expect(onClose).toHaveBeenCalled();
  });
});

describe("the report dialog", () => {
  const preview: Report = { machine: "m", appVersion: "1.1.1", os: "Linux", kind: "problem", message: "It broke.", email: "", log: "", lang: "en" };

  it("sends a crash report without a message; a problem report needs one", async () => {
    fakeBridge.on("report_send", () => "R-7");
    const crash = render(<ReportDialog kind="crash" onClose={() => {}} />);
    click(byText(crash.element, "Send report", "button"));
    await settle();
    expect(fakeBridge.callsOf("report_send")).toEqual([{ kind: "crash", message: "", email: "", preview: null }]);
    expect(crash.element.textContent).toContain("Thank you. Your report was sent (reference R-7).");

    const problem = render(<ReportDialog kind="problem" onClose={() => {}} />);
    const send = byText(problem.element, "Send report", "button") as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    typeInto(problem.element.querySelector("textarea")!, "  ");
    expect(send.disabled).toBe(true);
  });

  it("sends the preview shown, and none once the words changed after it", async () => {
    fakeBridge.on("report_preview", () => preview);
    fakeBridge.on("report_send", () => "R-8");
    const { element } = render(<ReportDialog kind="problem" onClose={() => {}} />);
    typeInto(element.querySelector("textarea")!, "It broke.");
    click(byText(element, "Show what's sent", "button"));
    await settle();
    expect(element.querySelector("pre")?.textContent).toBe(JSON.stringify(preview, null, 2));
    typeInto(element.querySelector("textarea")!, "It broke again.");
    expect(element.querySelector("pre")).toBeNull();
    click(byText(element, "Send report", "button"));
    await settle();
    expect(fakeBridge.callsOf("report_send")).toEqual([{ kind: "problem", message: "It broke again.", email: "", preview: null }]);
  });

  it("drops the crash record on Don't send", async () => {
    fakeBridge.on("report_dismiss", () => null);
    const onClose = vi.fn();
    const { element } = render(<ReportDialog kind="crash" onClose={onClose} />);
    click(byText(element, "Don't send", "button"));
    expect(fakeBridge.callsOf("report_dismiss")).toHaveLength(1);
    expect(onClose).toHaveBeenCalled();
  });
});
