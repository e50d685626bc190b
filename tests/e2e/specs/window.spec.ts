// The main window and the tray as the user meets them: shown at start unless --minimized, never
// smaller than 800 x 500, closed into the tray with a one-time notice (or closed for real when
// closeToTray is off), brought back from the tray, and closed for good where there is no tray.

import { spawn } from "node:child_process";
import path from "node:path";
import { downloadThroughPage } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import {
  clickTrayItem,
  closeWindow,
  gdbusCall,
  mainWindow,
  resizeWindow,
  seedSettings,
  trayMenu,
  trayName,
  trayProperty,
  visibleWindows,
  waitForWindow,
  windowState,
} from "../support/desktop-tools";
import { FileServer, fileBytes } from "../support/file-server";
import { readStoredDownloads } from "../support/store";
import { Velmora } from "../support/velmora";

test("the window shows at start with its size and never below its minimum", async ({ velmora }) => {
  const window = await mainWindow(velmora.process.pid!);
  const shown = await waitForWindow(window, (s) => s.viewable, "shown");
  expect([shown.width, shown.height]).toEqual([1100, 700]);
  await resizeWindow(window, 300, 200);
  const resized = await windowState(window);
  expect(resized.width).toBeGreaterThanOrEqual(800);
  expect(resized.height).toBeGreaterThanOrEqual(500);
});

test("with --minimized only the tray icon comes up", async ({ desktop }, testInfo) => {
  const velmora = await Velmora.start(testInfo.outputPath("app"), { args: ["--minimized"] });
  try {
    const pid = velmora.process.pid!;
    await desktop.waitForCall("tray", "RegisterStatusNotifierItem", (call) => call.args.includes(trayName(pid)));
    // Set-up registers the tray just before it would show the window; a window never shown
    // was never made on the X server.
    expect(await visibleWindows(pid)).toEqual([]);
  } finally {
    expect(await velmora.stop()).toEqual({ code: 0, signal: null });
  }
});

test("closing sends the window to the tray once with a notice, and the tray brings it back", async ({ velmora, desktop }) => {
  const pid = velmora.process.pid!;
  await desktop.waitForCall("tray", "RegisterStatusNotifierItem", (call) => call.args.includes(trayName(pid)));
  const window = await mainWindow(pid);
  await waitForWindow(window, (s) => s.viewable, "shown");

  await closeWindow(window);
  await waitForWindow(window, (s) => !s.viewable, "hidden");
  const notice = await desktop.waitForCall("notifications", "Notify");
  expect(notice.args).toContain('"Velmora is still running"');
  expect(notice.args).toContain('"Downloads carry on in the tray. Right-click the tray icon to quit."');

  // A left click on the icon.
  await gdbusCall(trayName(pid), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
  await waitForWindow(window, (s) => s.viewable, "shown again");
  await closeWindow(window);
  await waitForWindow(window, (s) => !s.viewable, "hidden again");
  expect(await desktop.calls("notifications", "Notify")).toHaveLength(1);
  expect(velmora.process.exitCode).toBeNull();
});

test("the tray menu speaks the settings' language and its items act", async ({ desktop }, testInfo) => {
  const velmora = await Velmora.start(testInfo.outputPath("app"), {
    prepare: (home) => seedSettings(home, { language: "ar" }),
  });
  const pid = velmora.process.pid!;
  try {
  await desktop.waitForCall("tray", "RegisterStatusNotifierItem", (call) => call.args.includes(trayName(pid)));
  expect(await trayProperty(pid, "Title")).toContain("'Velmora'");
  expect(await trayProperty(pid, "ToolTip")).toContain("'Velmora'");
  const menu = await trayMenu(pid);
  expect(menu.labels).toEqual(["فتح Velmora", "إيقاف الكل مؤقتًا", "استئناف الكل", "-", "إنهاء Velmora"]);

  const window = await mainWindow(pid);
  await waitForWindow(window, (s) => s.viewable, "shown");
  await closeWindow(window);
  await waitForWindow(window, (s) => !s.viewable, "hidden");
  const notice = await desktop.waitForCall("notifications", "Notify");
  expect(notice.args).toContain('"Velmora ما زال يعمل"');

  await clickTrayItem(pid, menu.ids[0]!); // open
  await waitForWindow(window, (s) => s.viewable, "shown from the menu");
  await clickTrayItem(pid, menu.ids[4]!); // quit
  expect(await velmora.exited).toEqual({ code: 0, signal: null });
  } finally {
    await velmora.stop();
  }
});

test("with closeToTray off, closing the window ends the program", async ({}, testInfo) => {
  const velmora = await Velmora.start(testInfo.outputPath("app"), {
    prepare: (home) => seedSettings(home, { closeToTray: false }),
  });
  try {
    const window = await mainWindow(velmora.process.pid!);
    await waitForWindow(window, (s) => s.viewable, "shown");
    await closeWindow(window);
    expect(await velmora.exited).toEqual({ code: 0, signal: null });
  } finally {
    await velmora.stop();
  }
});

test("on a desktop without a tray, closing ends the program and a running download comes back paused", async ({ page, desktop }, testInfo) => {
  // A session bus of its own, with no tray host on it (nor anything else: it starts no service
  // on demand either).
  const config = path.resolve(__dirname, "../desktop/session-bus.conf");
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise<string>((resolve) => bus.stdout!.once("data", (data) => resolve(String(data).trim())));
  const server = await FileServer.start();
  const folder = testInfo.outputPath("app");
  try {
    const link = server.serve("/files/slow.zip", { bytes: fileBytes(8 * 1024 * 1024), rate: 64 * 1024 });
    const velmora = await Velmora.start(folder, { env: { DBUS_SESSION_BUS_ADDRESS: address } });
    try {
      await page.goto(velmora.bridge.url);
      await downloadThroughPage(page, link);
      await page.getByRole("row", { name: /slow\.zip/ }).click();
      const details = page.getByRole("region", { name: "Download details" });
      await expect(details.getByText("Downloading", { exact: true })).toBeVisible({ timeout: 20_000 });

      const window = await mainWindow(velmora.process.pid!);
      await waitForWindow(window, (s) => s.viewable, "shown");
      await closeWindow(window);
      expect(await velmora.exited).toEqual({ code: 0, signal: null });
      expect(await desktop.calls("notifications", "Notify")).toHaveLength(0);
    } finally {
      await velmora.stop();
    }

    const again = await Velmora.start(folder, { env: { DBUS_SESSION_BUS_ADDRESS: address } });
    try {
      expect(readStoredDownloads(again.home)).toMatchObject([{ title: "slow.zip", state: "paused" }]);
    } finally {
      expect(await again.stop()).toEqual({ code: 0, signal: null });
    }
  } finally {
    await server.stop();
    bus.kill();
  }
});
