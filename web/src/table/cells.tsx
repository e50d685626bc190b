// What each cell of a row shows. Cells render plain text (and the progress bar), since rows
// are redrawn on every progress tick of their download.

import type { TFunction } from "i18next";
import { isActive, type Category, type DownloadInfo, type Queue } from "../bridge/records";
import { formatDate, formatDuration, formatSize, formatSpeed, siteOf } from "../frame/format";
import type { TextLanguage } from "../texts/language";
import { categoryIcon, categoryName, categoryOf } from "./category";
import { folderOf, queueName, type ColumnId } from "./columns";

export interface CellContext {
  t: TFunction;
  language: TextLanguage;
  categories: readonly Category[];
  queues: readonly Queue[];
}

// The percent shown: 100 when done, none without progress, else rounded down.
export function percentOf(info: DownloadInfo): number | null {
  if (info.state === "done") return 100;
  if (info.progress === null) return null;
  return Math.floor(info.progress * 100);
}

const STATUS_COLOURS = { error: "text-danger", done: "text-ok", active: "text-accent", other: "text-muted" };

function statusColour(info: DownloadInfo): string {
  if (info.state === "error") return STATUS_COLOURS.error;
  if (info.state === "done") return STATUS_COLOURS.done;
  return isActive(info.state) ? STATUS_COLOURS.active : STATUS_COLOURS.other;
}

// `badge` draws the label as a tinted pill, so that beside the details view's link buttons an
// accent-coloured state can't be taken for one of them.
export function StatusLabel({ info, t, badge = false }: { info: DownloadInfo; t: TFunction; badge?: boolean }) {
  const warned = info.state === "done" && info.warning !== null;
  const tip = info.error ?? info.warning ?? undefined;
  const look = badge ? "shrink-0 rounded-full bg-current/10 px-2.5 py-0.5 text-xs font-medium whitespace-nowrap" : "";
  return (
    <span className={`${statusColour(info)} ${look}`} title={tip}>
      {t(`state.${info.state}`)}
      {warned && " ⚠"}
    </span>
  );
}

const TRACK_COLOURS: Partial<Record<DownloadInfo["state"], string>> = {
  error: "bg-danger",
  done: "bg-ok",
  paused: "bg-muted",
};

export function ProgressCell({ info, t }: { info: DownloadInfo; t: TFunction }) {
  const percent = percentOf(info);
  const pulsing = percent === null && isActive(info.state);
  return (
    <span className="flex items-center gap-2" title={t(`state.${info.state}`)}>
      <span className="relative h-1.5 min-w-12 flex-1 overflow-hidden rounded-full bg-border">
        {percent !== null && (
          <span
            className={`absolute inset-y-0 start-0 rounded-full ${TRACK_COLOURS[info.state] ?? "bg-accent"}`}
            style={{ width: `${percent}%` }}
          />
        )}
        {pulsing && (
          <span
            className="absolute inset-y-0 w-1/3 rounded-full bg-accent"
            style={{ animation: "velmora-pulse 1.2s ease-in-out infinite" }}
          />
        )}
      </span>
      <span className="w-9 text-end">{info.state === "error" ? "!" : percent === null ? "" : `${percent}%`}</span>
    </span>
  );
}

// The text of a plain cell, and its tooltip where the cell shows only part of the value.
export function cellText(column: ColumnId, info: DownloadInfo, context: CellContext): { text: string; title?: string } {
  const { language } = context;
  const active = isActive(info.state);
  switch (column) {
    case "name":
      return { text: info.title, title: info.title };
    case "size":
      return { text: info.total === null ? "" : formatSize(info.total, language) };
    case "downloaded":
      return { text: info.downloaded === 0 ? "" : formatSize(info.downloaded, language) };
    case "speed":
      return { text: active && info.speed ? formatSpeed(info.speed, language) : "" };
    case "eta":
      return { text: active && info.eta !== null ? formatDuration(info.eta) : "" };
    case "added":
      return { text: formatDate(info.createdAt, language) };
    case "finished":
      return { text: formatDate(info.finishedAt, language) };
    case "category":
      return { text: categoryName(categoryOf(info, context.categories), context.categories) };
    case "queue":
      return { text: queueName(info.queue, context.queues) };
    case "folder": {
      const folder = folderOf(info);
      return { text: folder, title: folder };
    }
    case "link":
      return { text: siteOf(info.url) || info.url, title: info.url };
    case "page":
      return { text: siteOf(info.pageUrl), title: info.pageUrl ?? undefined };
    case "status":
    case "progress":
      return { text: "" };
  }
}

export function nameIcon(info: DownloadInfo, categories: readonly Category[]): string {
  return categoryIcon(categoryOf(info, categories));
}
