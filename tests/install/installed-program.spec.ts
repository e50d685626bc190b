// The installed program as a new user first meets it (VELMORA_BIN is the copy in the scratch
// prefix): a home with no Downloads, no VELMORA_BIN_DIR, the system's yt-dlp and ffmpeg on PATH
// and the deno the install step put beside the program, a desktop with no tray. A pasted file
// link and a pasted page with an HTML5 video both land in the home folder, and closing the
// window ends the program.

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import type { Page } from "@playwright/test";
import { invoke } from "../e2e/support/commands";
import { closeWindow, mainWindow, waitForWindow } from "../e2e/support/desktop-tools";
import { makeClip, streamCodecs } from "../e2e/support/fake-ytdlp";
import { FileServer, fileBytes, sha256 } from "../e2e/support/file-server";
import { expect, test } from "../e2e/support/fixtures";
import { readStoredDownloads } from "../e2e/support/store";

test.use({ startOptions: { env: { VELMORA_BIN_DIR: undefined }, startTimeoutMs: 60_000 } });

let server: FileServer;

test.beforeEach(async () => {
  server = await FileServer.start();
});

test.afterEach(async () => {
  await server?.stop();
});

interface ToolVersions {
  ytDlp: string | null;
  ffmpeg: string | null;
  deno: string | null;
}

// Pastes the link, finds its formats and downloads the first choice into the folder shown,
// which must be the home folder; waits until the download is done.
async function download(page: Page, link: string, title: string, home: string): Promise<void> {
  await page.getByPlaceholder("Paste a video, audio or file link").fill(link);
  await page.getByRole("button", { name: "Find formats" }).click();
  const chooser = page.getByRole("region", { name: title });
  await expect(chooser.getByText(home, { exact: true })).toBeVisible({ timeout: 60_000 });
  await chooser.getByRole("button", { name: "Download", exact: true }).click();
  await expect(chooser).toBeHidden({ timeout: 30_000 });
  await page.getByRole("row", { name: new RegExp(title) }).click();
  const details = page.getByRole("region", { name: "Download details" });
  await expect(details.getByText("Done", { exact: true })).toBeVisible({ timeout: 60_000 });
}

test("a pasted file link and a pasted video page land in the home folder, and closing the window ends the program", async ({
  appPage: page,
  velmora,
}, testInfo) => {
  test.setTimeout(180_000);
  const home = velmora.home;

  await test.step("the system's tools are found", async () => {
    const versions = await invoke<ToolVersions>(page, "tool_versions");
    expect(versions.ytDlp).toBe(execFileSync("yt-dlp", ["--version"], { encoding: "utf8" }).trim());
    expect(versions.ffmpeg).toBeTruthy();
    const denoBrought = existsSync(path.join(path.dirname(process.env.VELMORA_BIN!), "deno.exe"));
    if (denoBrought) expect(versions.deno).toBeTruthy();
    const footer = `yt-dlp ${versions.ytDlp} · ffmpeg ${versions.ffmpeg}` + (versions.deno ? ` · deno ${versions.deno}` : "");
    await expect(page.getByText(footer, { exact: true })).toBeVisible({ timeout: 60_000 });
  });

  await test.step("a file link", async () => {
    const bytes = fileBytes(2 * 1024 * 1024 + 77);
    await download(page, server.serve("/files/manual.pdf", { bytes, type: "application/pdf" }), "manual.pdf", home);
    expect(sha256(await readFile(path.join(home, "manual.pdf")))).toBe(sha256(bytes));
  });

  await test.step("a page with an HTML5 video", async () => {
    const clip = testInfo.outputPath("harbour.mp4");
    makeClip(clip, 440);
    server.serve("/videos/harbour.mp4", { bytes: await readFile(clip), type: "video/mp4" });
    const html = "<!DOCTYPE html><html><head><title>Harbour at noon</title></head>" +
      '<body><h1>Harbour at noon</h1><video controls src="harbour.mp4"></video></body></html>';
    const link = server.serve("/videos/harbour.html", { bytes: Buffer.from(html), type: "text/html; charset=utf-8" });
    await download(page, link, "Harbour at noon", home);
  });

  // The video's title is yt-dlp's: the page's title, numbered by some copies.
  const stored = readStoredDownloads(home);
  expect(stored).toMatchObject([
    { title: "manual.pdf", state: "done", file: path.join(home, "manual.pdf") },
    { title: expect.stringMatching(/^Harbour at noon/), state: "done" },
  ]);
  const video = String(stored[1]!.file);
  expect(path.dirname(video)).toBe(home);
  expect(streamCodecs(video)).toContain("h264");
  expect(existsSync(path.join(home, "Downloads")), "no Downloads folder is made").toBe(false);

  await test.step("closing the window ends the program", async () => {
    const window = await mainWindow(velmora.process.pid!);
    await waitForWindow(window, (s) => s.viewable, "shown");
    await closeWindow(window);
    // A program that only hid its window would still be running a minute later.
    const ended = await Promise.race([velmora.exited, sleep(60_000).then(() => "still running")]);
    expect(ended).toEqual({ code: 0, signal: null });
  });
});
