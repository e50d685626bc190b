// The downloads table over 300 stored downloads: tabs, category filter, search, the columns
// and the sort; a restart of the program keeps the columns and the sort, and nothing else.
// And over ten thousand: counted, drawn only where seen, searched, one removed from the store.

import type { Page } from "@playwright/test";
import { expect, test } from "../support/fixtures";
import { missingCommands, pageStorage, restoreStorage } from "../support/program-page";
import { readStoredDownloads, storedFile, writeStore, type StoredDownload } from "../support/store";
import { Velmora } from "../support/velmora";

const KINDS = [
  { ext: "pdf", name: "Report" },
  { ext: "zip", name: "Archive" },
  { ext: "mp4", name: "Clip" },
  { ext: "mp3", name: "Song" },
  { ext: "exe", name: "Setup" },
];
const STATES = ["done", "done", "paused", "error", "cancelled", "queued"];

// 300 downloads: kinds in turn (so 60 of each category), states in turn, sizes that all differ.
function downloads(): StoredDownload[] {
  return Array.from({ length: 300 }, (_, i) => {
    const id = i + 1;
    const kind = KINDS[i % KINDS.length]!;
    return storedFile({
      id,
      title: `${kind.name} ${String(id).padStart(3, "0")}.${kind.ext}`,
      url: `https://${id % 2 === 0 ? "even" : "odd"}.example.com/f/${id}.${kind.ext}`,
      ext: kind.ext,
      state: STATES[i % STATES.length]!,
      total: 1_000_000 + ((id * 7919) % 300) * 10_000,
      createdAt: 1_765_000_000_000 + id * 60_000,
      error: STATES[i % STATES.length] === "error" ? "The server answered HTTP 503." : null,
      // Queued ones wait in a queue that was not started, so none starts when the program does.
      queue: "later",
    });
  });
}

// The titles of the rows drawn, top to bottom.
const rowTitles = (page: Page) =>
  page.locator("tbody tr[data-id] td:first-child > span[title]").evaluateAll((cells) => cells.map((cell) => cell.getAttribute("title")));

async function open(page: Page, velmora: Velmora): Promise<void> {
  await page.goto(velmora.bridge.url);
  const missing = await missingCommands(page, ["list_downloads", "get_settings"]);
  expect(missing, "commands the program should answer").toEqual([]);
  await expect(page.getByRole("tab", { name: /^All/ })).toHaveText("All 300");
}

test("tabs, category, search, columns and sort over 300 downloads, kept across a restart", async ({ page, context, desktop: _ }, testInfo) => {
  const first = testInfo.outputPath("first");
  await writeStore(`${first}/home`, downloads());
  let velmora = await Velmora.start(first);
  let storage: Record<string, string>;
  try {
    await open(page, velmora);
    await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 100");
    await expect(page.getByRole("tab", { name: /^Waiting/ })).toHaveText("Waiting 100");
    await expect(page.getByRole("tab", { name: /^Failed/ })).toHaveText("Failed 100");
    await expect(page.getByRole("tab", { name: /^Downloading/ })).toHaveText("Downloading 0");

    // Tab and category together, then a search of two words.
    await page.getByRole("tab", { name: /^Finished/ }).click();
    await page.getByLabel("Category").selectOption({ label: "Documents" });
    await expect.poll(async () => (await rowTitles(page)).every((title) => title?.endsWith(".pdf"))).toBe(true);
    await page.getByPlaceholder("Search name, link or site").fill("report even");
    // Finished reports on the "even" site: ids 26, 56, ... 296, newest first.
    await expect
      .poll(() => rowTitles(page))
      .toEqual([296, 266, 236, 206, 176, 146, 116, 86, 56, 26].map((id) => `Report ${String(id).padStart(3, "0")}.pdf`));
    await page.getByPlaceholder("Search name, link or site").fill("nothing-like-this");
    await expect(page.getByText("No downloads match.")).toBeVisible();

    // Columns: Status added, Speed removed, Status moved before Size; then sorted by size.
    await page.getByRole("button", { name: "Columns" }).click();
    const chooser = page.getByRole("dialog", { name: "Columns" });
    await chooser.getByRole("checkbox", { name: "Status" }).check();
    await chooser.getByRole("checkbox", { name: "Speed" }).uncheck();
    for (let step = 0; step < 4; step++) await chooser.locator("li", { hasText: "Status" }).getByRole("button", { name: "Move earlier" }).click();
    await page.mouse.click(5, 5);
    await expect(chooser).toBeHidden();
    const headings = ["Name", "Status", "Size", "Progress", "Time left", "Added"];
    await expect(page.locator("thead th")).toHaveText(headings);

    await page.getByRole("tab", { name: /^All/ }).click();
    await page.getByLabel("Category").selectOption({ label: "All categories" });
    await page.getByPlaceholder("Search name, link or site").fill("");
    await page.getByRole("button", { name: "Size" }).click();
    await expect(page.getByRole("columnheader", { name: /Size/ })).toHaveAttribute("aria-sort", "descending");
    const bySize = await rowTitles(page);
    storage = await pageStorage(page);
    expect(Object.keys(storage).sort()).toEqual(["velmora.language", "velmora.table"]);
    expect(JSON.parse(storage["velmora.table"]!)).toEqual({
      columns: ["name", "status", "size", "progress", "eta", "added"],
      sort: { column: "size", desc: true },
    });

    await velmora.stop();
    velmora = await Velmora.start(first);
    const next = await context.browser()!.newContext();
    await restoreStorage(next, storage);
    const again = await next.newPage();
    await open(again, velmora);
    await expect(again.locator("thead th")).toHaveText(headings.map((text) => (text === "Size" ? "Size▼" : text)));
    await expect(again.getByRole("columnheader", { name: /Size/ })).toHaveAttribute("aria-sort", "descending");
    expect(await rowTitles(again)).toEqual(bySize);
    // The filter is not kept.
    await expect(again.getByRole("tab", { name: /^All/ })).toHaveAttribute("aria-selected", "true");
    await expect(again.getByPlaceholder("Search name, link or site")).toHaveValue("");
    await next.close();
  } finally {
    await velmora.stop();
  }
});

test("ten thousand stored downloads: counted, drawn in part, scrolled to the end, searched and one removed", async ({ page, desktop: _ }, testInfo) => {
  // Generous for a loaded machine.
  test.setTimeout(180_000);
  const folder = testInfo.outputPath("app");
  // Every tenth one paused, the rest finished; ids in order of adding.
  const stored = Array.from({ length: 10_000 }, (_, i) => {
    const id = i + 1;
    const title = `Holiday video ${String(id).padStart(5, "0")}.mp4`;
    const url = `https://files.example.com/videos/${id}.mp4`;
    return storedFile({ id, title, url, ext: "mp4", state: id % 10 === 0 ? "paused" : "done", total: 50_000_000 + id, createdAt: 1_765_000_000_000 + id * 1000 });
  });
  await writeStore(`${folder}/home`, stored);
  const velmora = await Velmora.start(folder);
  try {
    await page.goto(velmora.bridge.url);
    await expect(page.getByRole("tab", { name: /^All/ })).toHaveText("All 10000", { timeout: 60_000 });
    await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 9000");
    await expect(page.getByRole("tab", { name: /^Waiting/ })).toHaveText("Waiting 1000");
    // The paused ones first in queue order, then the rest newest first; only the rows in view
    // (and a few beyond) are drawn.
    expect((await rowTitles(page))[0]).toBe("Holiday video 00010.mp4");
    expect((await rowTitles(page)).length).toBeLessThan(60);

    await page.locator('div[aria-label="Downloads"]').evaluate((table) => {
      table.scrollTop = table.scrollHeight;
    });
    await expect.poll(async () => (await rowTitles(page)).at(-1)).toBe("Holiday video 00001.mp4");

    await page.getByPlaceholder("Search name, link or site").fill("video 07777");
    await expect.poll(() => rowTitles(page)).toEqual(["Holiday video 07777.mp4"]);
    const details = await openDetailsOf(page, "Holiday video 07777.mp4");
    await details.getByRole("button", { name: "Remove from list" }).click();
    await expect(page.getByText("No downloads match.")).toBeVisible();
    await expect(page.getByRole("tab", { name: /^All/ })).toHaveText("All 9999");
    await expect.poll(() => readStoredDownloads(velmora.home).length).toBe(9999);
    expect(readStoredDownloads(velmora.home).some((row) => row.id === 7777)).toBe(false);
  } finally {
    expect(await velmora.stop()).toEqual({ code: 0, signal: null });
  }
});

async function openDetailsOf(page: Page, title: string) {
  await page.getByRole("row", { name: new RegExp(title) }).click();
  return page.getByRole("region", { name: "Download details" });
}
