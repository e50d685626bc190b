// Which downloads the table shows: the chosen tab's states, the chosen category, and the
// downloads whose text holds every word of the search.

import type { Category, DownloadInfo, DownloadState } from "../bridge/records";
import { siteOf } from "../frame/format";
import { categoryOf } from "./category";
import { inSlices } from "./slices";

export const TAB_IDS = ["all", "downloading", "waiting", "finished", "failed"] as const;
export type TabId = (typeof TAB_IDS)[number];

const TAB_STATES: Record<Exclude<TabId, "all">, readonly DownloadState[]> = {
  downloading: ["downloading", "merging", "converting", "finishing"],
  waiting: ["queued", "paused"],
  finished: ["done"],
  failed: ["error", "cancelled"],
};

export function inTab(tab: TabId, state: DownloadState): boolean {
  return tab === "all" || TAB_STATES[tab].includes(state);
}

export function tabCounts(list: readonly DownloadInfo[]): Record<TabId, number> {
  const counts: Record<TabId, number> = { all: list.length, downloading: 0, waiting: 0, finished: 0, failed: 0 };
  for (const info of list) {
    for (const tab of TAB_IDS) if (tab !== "all" && TAB_STATES[tab].includes(info.state)) counts[tab] += 1;
  }
  return counts;
}

export function searchWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter((word) => word !== "");
}

// Made once per record: the page never edits a record, it replaces it, so a download's text is
// made again only after an update and every key typed into the search reuses the rest.
const searchTexts = new WeakMap<DownloadInfo, string>();

export function searchText(info: DownloadInfo): string {
  let text = searchTexts.get(info);
  if (text === undefined) {
    text = [info.title, info.file ?? "", info.url, info.pageUrl ?? "", siteOf(info.url), siteOf(info.pageUrl)]
      .join("\n")
      .toLowerCase();
    searchTexts.set(info, text);
  }
  return text;
}

// Makes the search texts of `list` ahead of the first key typed, so that key does not make ten
// thousand of them. Returns the cancel.
export function prepareSearchTexts(list: readonly DownloadInfo[]): () => void {
  return inSlices(list.length, (from, to) => {
    for (let at = from; at < to; at++) searchText(list[at]!);
  });
}

export function matchesSearch(info: DownloadInfo, words: readonly string[]): boolean {
  if (words.length === 0) return true;
  const text = searchText(info);
  return words.every((word) => text.includes(word));
}

export interface Filter {
  status: TabId;
  category: string;
  query: string;
}

// The test a download must pass to be shown, or null when every download passes.
export function rowFilter(filter: Filter, categories: readonly Category[]): ((info: DownloadInfo) => boolean) | null {
  const words = searchWords(filter.query);
  if (filter.status === "all" && filter.category === "all" && words.length === 0) return null;
  return (info) =>
    inTab(filter.status, info.state) &&
    (filter.category === "all" || categoryOf(info, categories) === filter.category) &&
    matchesSearch(info, words);
}

export function filterRows(list: readonly DownloadInfo[], filter: Filter, categories: readonly Category[]): DownloadInfo[] {
  const passes = rowFilter(filter, categories);
  return passes === null ? [...list] : list.filter(passes);
}
