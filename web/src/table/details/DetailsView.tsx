// The details of the selected download: its actions, its warning and error, a login when the
// server asked for one, and (expanded) its facts, queue, speed limit, link refresh, checksum
// and history. Built afresh for each selected download.

import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bridge/commands";
import { errorText } from "../../bridge/index";
import { isActive, type DownloadInfo, type Settings } from "../../bridge/records";
import { formatDate, formatDuration, formatSize, formatSpeed } from "../../frame/format";
import { probeLink } from "../../frame/probeStore";
import { useLanguage } from "../../texts/useLanguage";
import { Button } from "../../ui/Button";
import { COMPACT_INPUT_CLASS } from "../../ui/fields";
import { LoginPrompt } from "../../ui/LoginPrompt";
import { QueueSelect } from "../../ui/QueueSelect";
import { StatusLabel } from "../cells";
import { folderOf } from "../columns";
import { categoryName, categoryOf } from "../category";
import { useTableStore } from "../tableStore";
import type { ActionResult } from "./actionResult";
import { ChecksumBox } from "./ChecksumBox";
import { actionsFor, hasPieces, loginHostOf, readLimit, segmentFinished, type Action } from "./detailRules";
import { History } from "./History";
import { PiecesBar } from "./PiecesBar";
import { RefreshBox } from "./RefreshBox";

export function DetailsView({ info, settings }: { info: DownloadInfo; settings: Settings | null }) {
  const { t } = useTranslation();
  const expanded = useTableStore((state) => state.expanded);
  const setExpanded = useTableStore((state) => state.setExpanded);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  // Starting an action clears the last error, not an earlier success.
  const result: ActionResult = {
    async run(call, successText) {
      setError(null);
      try {
        await call();
        if (successText !== undefined) setSuccess(successText);
      } catch (failure) {
        setError(errorText(failure));
      }
    },
  };

  const perform = (action: Action) => {
    const id = info.id;
    switch (action) {
      case "pause":
        return result.run(() => commands.pause(id));
      case "resume":
      case "retry":
        return result.run(() => commands.resume(id));
      case "open":
        return result.run(() => commands.open(id));
      case "openFolder":
        return result.run(() => commands.openFolder(id));
      case "up":
        return result.run(() => commands.move(id, -1));
      case "down":
        return result.run(() => commands.move(id, 1));
      case "cancel":
        return result.run(() => commands.cancel(id));
      case "again":
        return void probeLink(info.url);
      case "copyLink":
        return result.run(() => navigator.clipboard.writeText(info.url), t("details.copied"));
      case "remove":
        return result.run(() => commands.remove(id));
    }
  };

  const loginHost = loginHostOf(info);

  return (
    <section aria-label={t("details.title")} className="mt-3 rounded-xl border border-border bg-surface p-4">
      <div className="flex items-baseline gap-3">
        <h3 title={info.title} className="min-w-0 flex-1 truncate font-semibold select-text">
          <bdi>{info.title}</bdi>
        </h3>
        <StatusLabel info={info} t={t} badge />
      </div>

      <div className="mt-3 flex flex-wrap items-center gap-2">
        {actionsFor(info.state).map((action) => (
          <ActionButton key={action} action={action} onClick={() => void perform(action)} />
        ))}
        <Button kind="link" className="ms-auto" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? t("row.hideDetails") : t("row.details")}
        </Button>
      </div>

      {info.warning !== null && (
        <p className="mt-3 text-warn">
          ⚠ <bdi>{info.warning}</bdi>
        </p>
      )}
      {info.state === "error" && info.error !== null && (
        <p className="mt-3 text-danger">
          <bdi>{info.error}</bdi>
        </p>
      )}
      {loginHost !== null && (
        <div className="mt-3">
          <LoginPrompt host={loginHost} onSaved={() => void result.run(() => commands.resume(info.id))} />
        </div>
      )}
      {error !== null ? (
        <p role="alert" className="mt-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      ) : (
        success !== null && (
          <p role="status" className="mt-3 text-ok">
            {success}
          </p>
        )
      )}

      {expanded && <Facts info={info} settings={settings} result={result} />}
    </section>
  );
}

const ACTION_TEXTS: Record<Action, { text: string; label?: string; primary?: boolean }> = {
  pause: { text: "row.pause" },
  resume: { text: "row.resume", primary: true },
  retry: { text: "row.retry", primary: true },
  open: { text: "row.open", primary: true },
  openFolder: { text: "details.openFolder" },
  up: { text: "↑", label: "row.up" },
  down: { text: "↓", label: "row.down" },
  cancel: { text: "row.cancel" },
  again: { text: "details.again" },
  copyLink: { text: "details.copyLink" },
  remove: { text: "row.remove" },
};

function ActionButton({ action, onClick }: { action: Action; onClick: () => void }) {
  const { t } = useTranslation();
  const { text, label, primary } = ACTION_TEXTS[action];
  if (label !== undefined) {
    return (
      <Button aria-label={t(label)} title={t(label)} onClick={onClick} className="px-2.5">
        {text}
      </Button>
    );
  }
  return (
    <Button kind={primary ? "primary" : "plain"} onClick={onClick}>
      {t(text)}
    </Button>
  );
}

function Fact({ label, children, code = false }: { label: string; children: ReactNode; code?: boolean }) {
  return (
    <>
      <dt className="text-muted">{label}</dt>
      <dd className={`min-w-0 break-words select-text ${code ? "font-mono text-xs" : ""}`}>
        {code ? <bdi dir="ltr">{children}</bdi> : children}
      </dd>
    </>
  );
}

function Facts({ info, settings, result }: { info: DownloadInfo; settings: Settings | null; result: ActionResult }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const categories = settings?.categories ?? [];
  const active = isActive(info.state);
  const pieces = hasPieces(info);
  const speedText = info.speed ? formatSpeed(info.speed, language) : "—";
  const left = info.eta !== null ? ` · ${t("row.left", { time: formatDuration(info.eta) })}` : "";
  const downloaded =
    formatSize(info.downloaded, language) +
    (info.progress !== null && info.state !== "done" ? ` (${Math.floor(info.progress * 100)}%)` : "");
  const quality = [info.label, info.ext.toUpperCase(), categoryName(categoryOf(info, categories), categories)]
    .filter((part) => part !== "")
    .join(" · ");
  const method =
    (info.engine === "file" ? t("row.engineFile") : t("row.engineMedia")) +
    (info.connections ? ` · ${t("row.connections", { count: info.connections })}` : "");
  const segments = info.segments ?? [];

  return (
    <div className="mt-4 border-t border-border pt-4">
      {pieces && info.state !== "done" && (
        <div className="mb-4">
          <PiecesBar info={info} />
        </div>
      )}
      <dl className="grid grid-cols-[minmax(7rem,max-content)_1fr] gap-x-6 gap-y-1.5 text-sm">
        <Fact label={t("table.col.size")}>
          {info.total === null ? t("details.unknown") : <bdi dir="ltr">{formatSize(info.total, language)}</bdi>}
        </Fact>
        <Fact label={t("table.col.downloaded")}>
          <bdi dir="ltr">{downloaded}</bdi>
        </Fact>
        {active && (
          <Fact label={t("table.col.speed")}>
            <bdi dir="ltr">{speedText}</bdi>
            {left}
          </Fact>
        )}
        <Fact label={t("details.quality")}>{quality}</Fact>
        <Fact label={t("table.col.added")}>{formatDate(info.createdAt, language)}</Fact>
        {info.finishedAt !== null && <Fact label={t("table.col.finished")}>{formatDate(info.finishedAt, language)}</Fact>}
        <Fact label={t("table.col.link")} code>
          {info.url}
        </Fact>
        {info.pageUrl !== null && (
          <Fact label={t("table.col.page")} code>
            {info.pageUrl}
          </Fact>
        )}
        <Fact label={t("table.col.folder")} code>
          {folderOf(info)}
        </Fact>
        {info.file !== null && (
          <Fact label={t("details.file")} code>
            {info.file}
          </Fact>
        )}
        <Fact label={t("row.method")}>{method}</Fact>
        {pieces && (
          <Fact label={t("row.pieces")}>
            {t("row.piecesDone", { done: segments.filter(segmentFinished).length, count: segments.length })}
          </Fact>
        )}
        <QueueFact info={info} settings={settings} result={result} />
        <LimitFact info={info} result={result} />
      </dl>
      {info.engine === "file" && (info.state === "paused" || info.state === "error") && <RefreshBox info={info} result={result} />}
      {info.state === "done" && info.file !== null && <ChecksumBox info={info} result={result} />}
      {info.log.length > 0 && <History log={info.log} />}
    </div>
  );
}

function QueueFact({ info, settings, result }: { info: DownloadInfo; settings: Settings | null; result: ActionResult }) {
  const { t } = useTranslation();
  const queues = settings?.queues ?? [{ id: info.queue, name: info.queue }];
  return (
    <>
      <dt className="text-muted">
        <label htmlFor={`queue-${info.id}`}>{t("details.queue")}</label>
      </dt>
      <dd>
        <QueueSelect
          compact
          id={`queue-${info.id}`}
          queues={queues}
          value={info.queue}
          onChange={(queue) => void result.run(() => commands.setDownloadQueue(info.id, queue))}
        />
      </dd>
    </>
  );
}

function LimitFact({ info, result }: { info: DownloadInfo; result: ActionResult }) {
  const { t } = useTranslation();
  const [text, setText] = useState(info.speedLimitKbps === 0 ? "" : String(info.speedLimitKbps));
  return (
    <>
      <dt className="text-muted">
        <label htmlFor={`limit-${info.id}`}>{t("details.limit")}</label>
      </dt>
      <dd className="flex items-center gap-2">
        <input
          id={`limit-${info.id}`}
          type="number"
          min={0}
          value={text}
          placeholder={t("details.noLimit")}
          onChange={(event) => setText(event.target.value)}
          onBlur={() => void result.run(() => commands.setDownloadLimit(info.id, readLimit(text)))}
          className={`w-28 tabular-nums ${COMPACT_INPUT_CLASS}`}
        />
        <span className="text-muted">KB/s</span>
      </dd>
    </>
  );
}
