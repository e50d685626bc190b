// The list picker: the items of a playlist or channel, to open one by one or to download
// several at once in one quality. Its progress line follows every batch the program reports.

import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import { QUALITIES, type ProbeReply } from "../bridge/records";
import { formatDuration } from "../frame/format";
import { useFrameStore } from "../frame/frameStore";
import { probeLink } from "../frame/probeStore";
import { useBatchProgress } from "../frame/useBatchProgress";
import { Button, CloseButton } from "../ui/Button";
import { COMPACT_INPUT_CLASS } from "../ui/fields";
import { QueueSelect } from "../ui/QueueSelect";
import { Thumbnail } from "./Thumbnail";

export function ListPicker({ reply, onClose }: { reply: ProbeReply; onClose: () => void }) {
  const { t } = useTranslation();
  const queues = useFrameStore((state) => state.settings)?.queues ?? [];
  const [ticked, setTicked] = useState<ReadonlySet<number>>(new Set());
  const [quality, setQuality] = useState<string>("1080");
  const [numbered, setNumbered] = useState(true);
  const [folder, setFolder] = useState(true);
  const [queue, setQueue] = useState("main");
  const { progress, starting, started } = useBatchProgress();
  const [error, setError] = useState<string | null>(null);
  const id = useId();


  const entries = reply.entries;
  const allTicked = entries.length > 0 && entries.every((entry) => ticked.has(entry.index));
  const lookingUp = progress !== null && progress.done < progress.total;

  const toggle = (index: number) =>
    setTicked((current) => {
      const next = new Set(current);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });

  const download = async () => {
    setError(null);
    try {
      starting();
      const total = await commands.addList({
        url: reply.url,
        items: entries.filter((entry) => ticked.has(entry.index)).map((entry) => entry.index),
        quality,
        folder,
        title: reply.title,
        numbered,
        queue,
      });
      started(total);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <section aria-labelledby={`${id}-title`} className="rounded-xl border border-border bg-surface p-4">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <h2 id={`${id}-title`} title={reply.title} className="truncate font-semibold">
            <bdi>{reply.title}</bdi>
          </h2>
          <p className="mt-0.5 text-xs text-muted">
            {t("list_pick.title", { count: entries.length })} · {t("list_pick.hint")}
          </p>
        </div>
        <CloseButton label={t("probe.close")} onClick={onClose} />
      </div>

      <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-2 border-y border-border py-2 text-sm">
        <label className="flex items-center gap-1.5">
          <input
            type="checkbox"
            checked={allTicked}
            onChange={() => setTicked(allTicked ? new Set() : new Set(entries.map((entry) => entry.index)))}
          />
          {t("list_pick.all")}
        </label>
        <label className="flex items-center gap-1.5">
          {t("list_pick.quality")}
          <select
            value={quality}
            onChange={(event) => setQuality(event.target.value)}
            className={COMPACT_INPUT_CLASS}
          >
            {QUALITIES.map((word) => (
              <option key={word} value={word}>
                {t(`list_pick.q.${word}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={numbered} onChange={(event) => setNumbered(event.target.checked)} />
          {t("list_pick.numbered")}
        </label>
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={folder} onChange={(event) => setFolder(event.target.checked)} />
          {t("list_pick.folder")}
        </label>
        {queues.length > 1 && (
          <label className="flex items-center gap-1.5">
            {t("batch.queue")}
            <QueueSelect compact queues={queues} value={queue} onChange={setQueue} />
          </label>
        )}
        <Button kind="primary" className="ms-auto" disabled={ticked.size === 0 || lookingUp} onClick={() => void download()}>
          {t("list_pick.download", { count: ticked.size })}
        </Button>
      </div>

      {progress !== null && (
        <p role="status" className="mt-2 text-sm text-muted">
          {t(progress.done < progress.total ? "batch.progress" : "batch.finished", { ...progress })}
        </p>
      )}
      {error !== null && (
        <p role="alert" className="mt-2 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}

      <ul className="mt-2 max-h-96 overflow-y-auto">
        {entries.map((entry) => (
          <li key={entry.index} className="flex items-center gap-3 border-b border-border py-1.5 last:border-b-0">
            <input
              type="checkbox"
              aria-label={entry.title}
              checked={ticked.has(entry.index)}
              onChange={() => toggle(entry.index)}
            />
            <span className="w-8 text-end text-xs text-muted tabular-nums">{entry.index}</span>
            <Thumbnail src={entry.thumbnail} className="h-9 w-16 text-xs" />
            <span className="min-w-0 flex-1 truncate" title={entry.title}>
              <bdi>{entry.title}</bdi>
            </span>
            {entry.duration !== null && <span className="text-xs text-muted tabular-nums">{formatDuration(entry.duration)}</span>}
            <Button onClick={() => void probeLink(reply.url, entry.index)}>{t("list_pick.choose")}</Button>
          </li>
        ))}
      </ul>
    </section>
  );
}
