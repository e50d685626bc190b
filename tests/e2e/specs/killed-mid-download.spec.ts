// The program killed outright while a download runs, and started again in the same runtime
// folder: the download is back, paused, with what it had; resumed, it finishes to the very
// bytes the server holds.

import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import type { Page } from "@playwright/test";
import { downloadThroughPage } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { FileServer, fileBytes, sha256, type ServedFile } from "../support/file-server";
import { secondStart } from "../support/second-start";
import { readStoredDownloads } from "../support/store";
import { Velmora } from "../support/velmora";

async function openDetails(page: Page, title: string) {
  await page.getByRole("row", { name: new RegExp(title) }).click();
  return page.getByRole("region", { name: "Download details" });
}

// The percentage the download's row shows.
async function rowPercent(page: Page, title: string): Promise<number> {
  const text = await page.getByRole("row", { name: new RegExp(title) }).textContent();
  return Number(/(\d+)%/.exec(text ?? "")?.[1] ?? 0);
}

// Killed in its first run (the store knows no piece's progress yet), or after a pause (the store
// holds where each piece stood then, and the part file has more).
for (const pausedFirst of [false, true]) {
  test(`a download cut off by SIGKILL${pausedFirst ? " after a pause" : ""} comes back paused and resumes to the same bytes`, async ({ page, desktop: _ }, testInfo) => {
    // Generous for a loaded machine, where the throttled part may take long.
    test.setTimeout(180_000);
    const bytes = fileBytes(16 * 1024 * 1024 + 77);
    const server = await FileServer.start();
    // Slow at first, so the program is surely killed mid-way.
    const served: ServedFile = { bytes, rate: 128 * 1024, type: "application/zip" };
    const link = server.serve("/files/backup.zip", served);
    const folder = testInfo.outputPath("app");
    let velmora = await Velmora.start(folder);
    try {
      await page.goto(velmora.bridge.url);
      await downloadThroughPage(page, link);
      let paused = 0;
      if (pausedFirst) {
        const details = await openDetails(page, "backup.zip");
        await expect.poll(() => rowPercent(page, "backup.zip"), { timeout: 60_000 }).toBeGreaterThanOrEqual(5);
        await details.getByRole("button", { name: "Pause" }).click();
        await expect(details.getByText("Paused", { exact: true })).toBeVisible();
        paused = readStoredDownloads(velmora.home)[0]!.downloaded as number;
        expect(paused).toBeGreaterThan(0);
        await details.getByRole("button", { name: "Resume" }).click();
      }
      await expect.poll(() => rowPercent(page, "backup.zip"), { timeout: 60_000 }).toBeGreaterThanOrEqual(15);
      expect(await rowPercent(page, "backup.zip")).toBeLessThan(90);

      expect(await velmora.kill()).toEqual({ code: null, signal: "SIGKILL" });
      delete served.rate;
      velmora = await Velmora.start(folder, { runtimeDir: velmora.runtimeDir });
      await page.goto(velmora.bridge.url);

      // The pipe's socket the killed program left behind is the new one's now: a second start
      // reaches it and ends.
      expect(await secondStart(velmora, [])).toEqual({ code: 0, stdout: "", stderr: "" });

      const again = await openDetails(page, "backup.zip");
      await expect(again.getByText("Paused", { exact: true })).toBeVisible();
      await expect(page.getByRole("tab", { name: /^Waiting/ })).toHaveText("Waiting 1");
      const [row] = readStoredDownloads(velmora.home);
      expect(row).toMatchObject({ title: "backup.zip", state: "paused" });
      expect(row!.downloaded as number).toBeGreaterThanOrEqual(paused);

      await again.getByRole("button", { name: "Resume" }).click();
      await expect(again.getByText("Done", { exact: true })).toBeVisible({ timeout: 60_000 });
      const saved = path.join(velmora.home, "backup.zip");
      expect(sha256(await readFile(saved))).toBe(sha256(bytes));
      expect((await readdir(path.dirname(saved))).filter((name) => name !== "backup.zip" && !name.startsWith("."))).toEqual([]);
      expect(readStoredDownloads(velmora.home)).toMatchObject([{ state: "done", file: saved, downloaded: bytes.length }]);
    } finally {
      expect(await velmora.stop()).toEqual({ code: 0, signal: null });
      await server.stop();
    }
  });
}
