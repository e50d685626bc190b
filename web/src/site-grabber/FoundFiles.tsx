// What a scan found: a filter, ticks for every file (all ticked at first), the queue and the
// Download button, over a scrolling list. Download sends the ticked files that are shown, in
// list order; the list stays as it is afterwards.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { GrabbedFile, Queue } from "../bridge/records";
import { Button } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import { QueueSelect } from "../ui/QueueSelect";
import { shownFiles } from "./foundFiles";

interface Props {
  files: readonly GrabbedFile[];
  filter: string;
  onFilter(filter: string): void;
  queues: readonly Queue[];
  queue: string;
  onQueue(queue: string): void;
  onQueued(count: number): void;
  onError(error: string): void;
}

export function FoundFiles({ files, filter, onFilter, queues, queue, onQueue, onQueued, onError }: Props) {
  const { t } = useTranslation();
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(files.map((file) => file.url)));
  const shown = shownFiles(files, filter);
  const chosen = shown.filter((file) => ticked.has(file.url)).map((file) => file.url);

  const toggle = (url: string) =>
    setTicked((current) => {
      const next = new Set(current);
      if (next.has(url)) next.delete(url);
      else next.add(url);
      return next;
    });

  const download = async () => {
    try {
      onQueued(await commands.batchAdd(chosen, queue, false));
    } catch (failure) {
      onError(errorText(failure));
    }
  };

  return (
    <div className="mt-3">
      <div className="flex flex-wrap items-center gap-2 border-y border-border py-2 text-sm">
        <input
          type="search"
          value={filter}
          onChange={(event) => onFilter(event.target.value)}
          placeholder={t("grab.filter")}
          aria-label={t("grab.filter")}
          className={`min-w-40 flex-1 ${INPUT_CLASS}`}
        />
        <Button onClick={() => setTicked(new Set(files.map((file) => file.url)))}>{t("grab.all")}</Button>
        <Button onClick={() => setTicked(new Set())}>{t("grab.none")}</Button>
        <QueueSelect compact queues={queues} value={queue} onChange={onQueue} aria-label={t("batch.queue")} className="self-stretch" />
        <Button kind="primary" disabled={chosen.length === 0} onClick={() => void download()}>
          {t("grab.download", { count: chosen.length })}
        </Button>
      </div>
      <ul className="max-h-80 overflow-y-auto">
        {shown.map((file) => (
          <li
            key={file.url}
            title={`${file.url}\n${t("grab.from")} ${file.page}`}
            className="flex items-center gap-2 border-b border-border py-1.5 text-sm last:border-b-0"
          >
            <input
              type="checkbox"
              aria-label={file.name || file.url}
              checked={ticked.has(file.url)}
              onChange={() => toggle(file.url)}
            />
            <span className="shrink-0 rounded bg-surface-2 px-1.5 py-0.5 text-[10px] font-semibold text-muted uppercase">
              {file.ext}
            </span>
            <span dir="ltr" className="min-w-0 truncate">
              {file.name || file.url}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}
