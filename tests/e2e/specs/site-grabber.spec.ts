// The site grabber through the window: a three-level site on 127.0.0.1 whose files live on
// 127.0.0.2 is crawled for .zip and .pdf with the progress shown, stopped midway, crawled again
// from scratch, and what it found is added and downloaded.

import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { FileServer, fileBytes, sha256 } from "../support/file-server";
import { missingCommands } from "../support/program-page";

const COMMANDS = ["get_settings", "grabber_scan", "grabber_stop", "batch_add", "list_downloads"];

let site: FileServer;
let files: FileServer;

test.beforeEach(async ({ appPage }) => {
  const missing = await missingCommands(appPage, COMMANDS);
  expect(missing, "commands the program should answer").toEqual([]);
  site = await FileServer.start();
  files = await FileServer.start("127.0.0.2");
});

test.afterEach(async () => {
  await site?.stop();
  await files?.stop();
});

function html(links: string[]): Buffer {
  return Buffer.from(`<!doctype html><html><body>${links.map((link) => `<a href="${link}">${link}</a>`).join("\n")}</body></html>`);
}

// Every file of the site, each a little different in size.
const FILES = ["top.zip", "manual.pdf", "more.zip", "deep.pdf", "deepest.zip", "setup.exe", "never.zip"];

async function grabberDialog(page: Page) {
  await page.getByRole("button", { name: "Site grabber" }).click();
  const dialog = page.getByRole("region", { name: "Site grabber" });
  await expect(dialog).toBeVisible();
  return dialog;
}

async function savedFiles(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => path.join(entry.parentPath, entry.name));
}

test("a three-level site is crawled with progress, stopped midway, crawled again and its files downloaded", async ({
  appPage: page,
  velmora,
}) => {
  const bytes = new Map(FILES.map((name, i) => [name, fileBytes(40_000 + i * 1_111)]));
  const link = (name: string) => files.serve(`/pub/${name}`, { bytes: bytes.get(name)!, type: "application/octet-stream" });
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  const pages: [string, string[], Promise<void>?][] = [
    ["/", ["/docs/", "more.html", link("top.zip"), link("setup.exe")]],
    ["/docs/", ["deep.html", link("manual.pdf")], held],
    ["/more.html", [link("more.zip"), "/", link("top.zip")], held],
    ["/docs/deep.html", ["deepest.html", link("deep.pdf")]],
    ["/docs/deepest.html", ["too-deep.html", link("deepest.zip")]],
    ["/docs/too-deep.html", [link("never.zip")]],
  ];
  for (const [where, links, wait] of pages) {
    site.serve(where, { bytes: html(links), type: "text/html; charset=utf-8", held: wait });
  }

  const dialog = await grabberDialog(page);
  await dialog.getByPlaceholder("https://example.com/downloads/").fill(`  ${site.origin}/ `);
  await dialog.getByLabel("Pages").selectOption({ label: "3 levels" });
  await dialog.getByLabel("Archives").uncheck();
  await dialog.getByLabel("Documents").uncheck();
  await expect(dialog.getByRole("button", { name: "Find files" })).toBeDisabled();
  await dialog.getByPlaceholder("Other types: iso, psd…").fill("zip, .PDF");
  await dialog.getByRole("button", { name: "Find files" }).click();

  // The first batch is read; the second waits on the site.
  await expect(dialog.getByText("Read 1 page, found 1 file…")).toBeVisible();
  const stopped = page.waitForResponse((response) => response.url().endsWith("/ipc/grabber_stop"));
  await dialog.getByRole("button", { name: "Stop" }).click();
  await stopped;
  release();
  await expect(dialog.getByText("Stopped after 3 pages: 3 files.")).toBeVisible({ timeout: 30_000 });
  await expect(dialog.getByRole("checkbox", { name: /\.(zip|pdf)$/ })).toHaveCount(3);
  await expect(dialog.getByRole("button", { name: "Download 3 files" })).toBeEnabled();
  expect(site.seen.map((request) => request.path)).not.toContain("/docs/deep.html");

  await dialog.getByRole("button", { name: "Find files" }).click();
  await expect(dialog.getByText("Read 5 pages: 5 files.")).toBeVisible({ timeout: 30_000 });
  const found = ["top.zip", "manual.pdf", "more.zip", "deep.pdf", "deepest.zip"];
  for (const name of found) await expect(dialog.getByRole("checkbox", { name, exact: true })).toBeChecked();
  await expect(dialog.getByRole("checkbox")).toHaveCount(found.length + 6); // the six type groups
  expect(site.seen.map((request) => request.path)).not.toContain("/docs/too-deep.html");
  // The crawl only lists files; it fetches none.
  expect(files.seen).toEqual([]);

  await dialog.getByRole("button", { name: "Download 5 files" }).click();
  await expect(dialog.getByText("5 files are being added to the queue.")).toBeVisible();
  await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 5", { timeout: 60_000 });

  const saved = await savedFiles(velmora.home);
  for (const name of found) {
    const file = saved.find((candidate) => path.basename(candidate) === name);
    expect(file, `${name} should be in the download folder`).toBeDefined();
    expect(sha256(await readFile(file!))).toBe(sha256(bytes.get(name)!));
  }
  expect(saved.map((file) => path.basename(file))).not.toContain("setup.exe");
});

test("closing the dialog stops the crawl under way", async ({ appPage: page }) => {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  site.serve("/", { bytes: html(["/slow.html"]), type: "text/html" });
  site.serve("/slow.html", { bytes: html([]), type: "text/html", held });

  const dialog = await grabberDialog(page);
  await dialog.getByPlaceholder("https://example.com/downloads/").fill(`${site.origin}/`);
  await dialog.getByRole("button", { name: "Find files" }).click();
  await expect(dialog.getByText("Read 1 page, found 0 files…")).toBeVisible();
  const stopped = page.waitForResponse((response) => response.url().endsWith("/ipc/grabber_stop"));
  await dialog.getByRole("button", { name: "Close" }).click();
  await stopped;
  await expect(dialog).toBeHidden();
  release();

  // Opened again, the dialog starts empty.
  const again = await grabberDialog(page);
  await expect(again.getByPlaceholder("https://example.com/downloads/")).toHaveValue("");
  await expect(again.getByRole("checkbox", { name: "Archives" })).toBeChecked();
  await expect(again.getByRole("status")).toHaveCount(0);
});
