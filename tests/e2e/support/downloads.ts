// The download record the program sends, as far as the tests read it, and the way a user
// starts a download: paste the link, find its formats, then download the first option; and
// where the user follows it: the details of its row.

import type { Locator, Page } from "@playwright/test";

export interface DownloadInfo {
  id: number;
  title: string;
  state: string;
  downloaded: number;
  total: number | null;
  file: string | null;
  queue: string;
}

export async function findFormats(page: Page, link: string): Promise<void> {
  await page.getByPlaceholder("Paste a video, audio or file link").fill(link);
  await page.getByRole("button", { name: "Find formats" }).click();
}

export async function downloadThroughPage(page: Page, link: string): Promise<void> {
  await findFormats(page, link);
  await page.getByRole("button", { name: "Download", exact: true }).click();
}

// The details of the download whose row shows `title`.
export async function openDetails(page: Page, title: string): Promise<Locator> {
  await page.getByRole("row", { name: new RegExp(title) }).click();
  return page.getByRole("region", { name: "Download details" });
}

// The id the program gave the download whose row shows `title`.
export async function idOfRow(page: Page, title: string): Promise<number> {
  return Number(await page.getByRole("row", { name: new RegExp(title) }).getAttribute("data-id"));
}
