// The records the download commands answer with, as far as the tests read them, and the way a
// user starts a download: probe the link, then start its first option.

import type { Page } from "@playwright/test";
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

export async function probeAndStart(page: Page, url: string, queue?: string): Promise<DownloadInfo> {
  const probe = await invoke<ProbeReply>(page, "probe_url", { url });
  const request = { probeId: probe.probeId, optionId: probe.options[0]!.id, dir: "", queue: queue ?? null };
  return invoke<DownloadInfo>(page, "start_download", { request });
}
