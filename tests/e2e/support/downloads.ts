// The records the download commands answer with, as far as the tests read them, and the way a
// user starts a download: paste the link, find its formats, then download the first option; and
// where the user follows it: the details of its row.

import type { Locator, Page } from "@playwright/test";
import { invoke } from "./commands";

export interface ProbeReply {
  probeId: string;
  url: string;
  title: string;
  options: { id: string; kind: string; label: string }[];
}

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

// Starts a download through the commands, for set-up where the test is about something else.
export async function probeAndStart(page: Page, url: string, queue?: string): Promise<DownloadInfo> {
  const probe = await invoke<ProbeReply>(page, "probe_url", { url });
  const request = { probeId: probe.probeId, optionId: probe.options[0]!.id, dir: "", queue: queue ?? null };
  return invoke<DownloadInfo>(page, "start_download", { request });
}
