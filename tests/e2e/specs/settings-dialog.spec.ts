// The settings dialog through the window: every tab changed and saved, the program restarted,
// and everything found again in the dialog and in the stored settings row; the proxy password
// reaches the keyring and nothing else the program writes; theme and language apply as soon
// as Save returns.

import { randomBytes } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import type { Locator, Page } from "@playwright/test";
import { invoke } from "../support/commands";
import { expect, test } from "../support/fixtures";
import { keyringEntries } from "../support/keyring";
import { missingCommands } from "../support/program-page";
import { readStoredSettings } from "../support/store";
import { Velmora } from "../support/velmora";

const COMMANDS = ["get_settings", "set_settings", "has_proxy_password", "set_proxy_password"];

async function open(page: Page, velmora: Velmora): Promise<void> {
  await page.goto(velmora.bridge.url);
  const missing = await missingCommands(page, COMMANDS);
  expect(missing, "commands the program should answer").toEqual([]);
}

async function openSettings(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "⚙ Settings" }).click();
  const dialog = page.getByRole("region", { name: "Settings" });
  await expect(dialog.getByRole("button", { name: "Save" })).toBeEnabled();
  return dialog;
}

async function filesBelow(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { withFileTypes: true, recursive: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => path.join(entry.parentPath, entry.name));
}

test("every tab is saved, kept across a restart, and the password lives in the keyring only", async ({ page, desktop: _ }, testInfo) => {
  const folder = testInfo.outputPath("program");
  const password = `pw-${randomBytes(8).toString("hex")}`;
  let velmora = await Velmora.start(folder);
  try {
    await open(page, velmora);
    let dialog = await openSettings(page);

    // General
    await dialog.getByLabel("Connections per download").fill("12");
    await dialog.getByLabel("Downloads at the same time").fill("40");
    await dialog.getByLabel("Double-clicking a download").selectOption({ label: "Shows its details" });
    await dialog.getByLabel("Language").selectOption({ label: "English" });
    await dialog.getByLabel("Theme").selectOption({ label: "Dark" });
    await dialog.getByRole("checkbox", { name: "Keep running in the tray when the window is closed" }).uncheck();
    await dialog.getByRole("checkbox", { name: "Start Velmora when you log in" }).check();
    await dialog.getByRole("checkbox", { name: "Show a notification when a download finishes or fails" }).uncheck();
    await dialog.getByRole("checkbox", { name: "Install updates automatically" }).check();
    await dialog.getByRole("checkbox", { name: "Watch the clipboard" }).uncheck();
    await dialog.getByLabel("Video and audio file names").fill("{date} - {title}");
    await dialog.getByRole("checkbox", { name: "Scan finished downloads with ClamAV" }).check();
    await dialog.getByRole("checkbox", { name: "Keep it up to date" }).uncheck();
    // The number is read as it is typed; leaving the field shows what counts.
    await dialog.getByLabel("Connections per download").click();
    await expect(dialog.getByLabel("Downloads at the same time")).toHaveValue("10");

    await dialog.getByRole("tab", { name: "Browser downloads" }).click();
    await dialog.getByRole("checkbox", { name: "Show it in Velmora before downloading" }).uncheck();
    await dialog.getByLabel("File types", { exact: true }).fill("zip, iso;exe");
    await dialog.getByLabel("Minimum size").fill("2048");
    await dialog.getByLabel("Never catch downloads from these sites").fill("ads.example\ntracker.example");

    await dialog.getByRole("tab", { name: "Categories" }).click();
    await dialog.getByLabel("Category name").first().fill("Films");
    await dialog.getByRole("button", { name: "+ Add category" }).click();
    const names = dialog.getByLabel("Category name");
    await expect(names.nth(-2)).toHaveValue("New category");
    await names.nth(-2).fill("Books");
    await dialog.getByLabel("File types", { exact: true }).last().fill("epub mobi");

    await dialog.getByRole("tab", { name: "Speed" }).click();
    await dialog.getByLabel("Limit all downloads to").fill("500");
    await dialog.getByRole("checkbox", { name: "Use a different limit during part of the day" }).check();
    await expect(dialog.getByLabel("From", { exact: true })).toHaveValue("09:00");
    await dialog.getByLabel("From", { exact: true }).fill("08:00");
    await dialog.getByLabel("to", { exact: true }).fill("18:30");
    await dialog.getByLabel("limit to", { exact: true }).fill("200");
    await dialog.getByLabel("Download at most").fill("1000");

    await dialog.getByRole("tab", { name: "Network" }).click();
    await dialog.getByLabel("Proxy").selectOption({ label: "HTTP proxy" });
    await dialog.getByLabel("Server").fill("127.0.0.1");
    await dialog.getByLabel("Port").fill("3128");
    await dialog.getByLabel("Username").fill("e2e-user");
    await dialog.getByLabel("Password").fill(password);
    await dialog.getByLabel("User-Agent").fill("VelmoraTest/1.0");

    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();
    // Applied live: the theme at once, the login start and the password on the desktop.
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    const autostart = await readFile(path.join(velmora.home, ".config/autostart/velmora.desktop"), "utf8");
    expect(autostart).toMatch(/^Exec=.*--minimized$/m);
    expect(await keyringEntries("Velmora:proxy")).toEqual([{ user: "e2e-user", secret: password }]);

    const applied = await invoke<Record<string, unknown>>(page, "get_settings");
    expect(applied).toMatchObject({
      connections: 12,
      maxConcurrent: 10,
      doubleClick: "details",
      language: "en",
      theme: "dark",
      closeToTray: false,
      startWithWindows: true,
      notify: false,
      autoUpdate: true,
      clipboard: false,
      nameTemplate: "{date} - {title}",
      defenderScan: true,
      ytdlpAutoUpdate: false,
      catchAsk: false,
      catch: { enabled: true, extensions: ["zip", "iso", "exe"], minSize: 2048 * 1024, skipSites: ["ads.example", "tracker.example"] },
      speed: { limitKbps: 500, profile: { from: 480, to: 1110, limitKbps: 200 }, hourlyCapMb: 1000 },
      proxy: { mode: "http", host: "127.0.0.1", port: 3128, user: "e2e-user" },
      userAgent: "VelmoraTest/1.0",
    });
    const categories = applied.categories as { id: string; name: string; extensions: string[] }[];
    expect(categories.map((category) => category.name)).toEqual(["Films", "Music", "Documents", "Programs", "Compressed", "Books", "Other"]);
    expect(categories.at(-2)!.extensions).toEqual(["epub", "mobi"]);

    await velmora.stop();
    expect(readStoredSettings(velmora.home)).toEqual(applied);
    for (const file of await filesBelow(velmora.home)) {
      expect((await readFile(file)).includes(password), `${file} holds the proxy password`).toBe(false);
    }

    velmora = await Velmora.start(folder);
    await open(page, velmora);
    expect(await invoke(page, "get_settings")).toEqual(applied);
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    dialog = await openSettings(page);
    await expect(dialog.getByLabel("Connections per download")).toHaveValue("12");
    await expect(dialog.getByLabel("Double-clicking a download")).toHaveValue("details");
    await expect(dialog.getByRole("checkbox", { name: "Start Velmora when you log in" })).toBeChecked();
    await dialog.getByRole("tab", { name: "Browser downloads" }).click();
    await expect(dialog.getByLabel("File types", { exact: true })).toHaveValue("zip iso exe");
    await expect(dialog.getByLabel("Minimum size")).toHaveValue("2048");
    await dialog.getByRole("tab", { name: "Categories" }).click();
    await expect(dialog.getByLabel("Category name").nth(-2)).toHaveValue("Books");
    await dialog.getByRole("tab", { name: "Speed" }).click();
    await expect(dialog.getByLabel("to", { exact: true })).toHaveValue("18:30");
    await dialog.getByRole("tab", { name: "Network" }).click();
    await expect(dialog.getByLabel("Password")).toHaveValue("");
    await expect(dialog.getByLabel("Password")).toHaveAttribute("placeholder", "(saved)");

    // The language switches the page as soon as Save returns, and the next start remembers it.
    await dialog.getByRole("tab", { name: "General" }).click();
    await dialog.getByLabel("Language").selectOption({ label: "العربية" });
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
    await expect(page.locator("html")).toHaveAttribute("lang", "ar");
    await expect(page.getByRole("button", { name: "⚙ الإعدادات" })).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem("velmora.language"))).toBe("ar");
    // An empty password field on Save kept the stored password.
    expect(await keyringEntries("Velmora:proxy")).toEqual([{ user: "e2e-user", secret: password }]);
  } finally {
    await velmora.stop();
  }
});
