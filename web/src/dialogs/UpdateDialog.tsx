// The update dialog: a modal window that announces a new version of the program with what
// changed, and installs it (showing the download's progress), skips it or postpones it. The
// automatic-install box is saved into the settings with any of the three choices but Skip.

import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands, events } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { AppUpdateInfo, ChangelogEntry, Settings } from "../bridge/records";
import { Button } from "../ui/Button";
import { Modal } from "../ui/Modal";

interface Progress {
  done: number;
  total: number | null;
}

// Whole percent, at most 100; null while the total is unknown or 0.
export function updatePercent(progress: Progress): number | null {
  if (progress.total === null || progress.total === 0) return null;
  return Math.min(100, Math.round((progress.done / progress.total) * 100));
}

export function UpdateDialog({
  update,
  settings,
  onSettings,
  onClose,
}: {
  update: AppUpdateInfo;
  settings: Settings | null;
  onSettings: (applied: Settings) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [notes, setNotes] = useState<ChangelogEntry[] | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [auto, setAuto] = useState(settings?.autoUpdate ?? false);
  const install = useRef<HTMLButtonElement>(null);
  const id = useId();

  useEffect(() => install.current?.focus(), []);

  useEffect(() => {
    let live = true;
    setNotes(null);
    commands.appChangelog(update.current).then(
      (entries) => live && setNotes(entries),
      () => live && setNotes([]),
    );
    const unlisten = events.onAppUpdateProgress((next) => setProgress(next));
    return () => {
      live = false;
      unlisten();
    };
  }, [update.current]);

  const saveBox = async () => {
    if (settings === null || settings.autoUpdate === auto) return;
    onSettings(await commands.setSettings({ ...settings, autoUpdate: auto }));
  };

  const installNow = async () => {
    setError(null);
    setProgress({ done: 0, total: null });
    try {
      await saveBox();
      await commands.appUpdateInstall();
      // Nothing is offered any more: the program stays as it is.
      setProgress(null);
      setError(t("update.none"));
    } catch (failure) {
      setProgress(null);
      setError(errorText(failure));
    }
  };

  const later = async () => {
    await saveBox().catch(() => {});
    onClose();
  };

  const skip = async () => {
    try {
      onSettings(await commands.appUpdateSkip(update.version));
      onClose();
    } catch {
      // The dialog stays open.
    }
  };

  const installing = progress !== null;
  const percent = progress === null ? null : updatePercent(progress);
  return (
    <Modal labelledBy={`${id}-title`}>
      <h2 id={`${id}-title`} className="text-lg font-semibold">
        {t("update.title")}
      </h2>
      <p className="mt-1 text-sm text-muted">{t("update.versions", { current: update.current, version: update.version })}</p>

      <h3 className="mt-4 text-sm font-semibold">{t("update.whatsNew")}</h3>
      <div className="mt-1 max-h-56 overflow-y-auto rounded-lg border border-border p-3 text-sm">
        {notes === null ? (
          <p className="text-muted">{t("ytdlp.checking")}</p>
        ) : notes.length === 0 ? (
          <p className="whitespace-pre-wrap">{update.notes !== null && update.notes !== "" ? update.notes : t("update.noNotes")}</p>
        ) : (
          notes.map((entry) => <NotesEntry key={entry.version} entry={entry} />)
        )}
      </div>

      {installing && (
        <div className="mt-4">
          <div className="h-2 overflow-hidden rounded-full bg-surface-2" role="progressbar" aria-valuenow={percent ?? undefined} aria-valuemin={0} aria-valuemax={100}>
            <div className="h-full rounded-full bg-accent" style={{ width: `${percent ?? 5}%` }} />
          </div>
          <p className="mt-1 text-sm text-muted">{percent === null ? t("update.downloading") : t("update.downloadingPct", { pct: percent })}</p>
        </div>
      )}
      {error !== null && (
        <p role="alert" className="mt-3 text-sm text-danger">
          {error}
        </p>
      )}

      <label className="mt-4 flex items-center gap-2 text-sm">
        <input type="checkbox" checked={auto} disabled={installing} onChange={(event) => setAuto(event.target.checked)} />
        {t("update.auto")}
      </label>
      <div className="mt-4 flex flex-wrap justify-end gap-2">
        <Button kind="link" disabled={installing} onClick={() => void skip()}>
          {t("update.skip")}
        </Button>
        <Button disabled={installing} onClick={() => void later()}>
          {t("update.later")}
        </Button>
        <Button ref={install} kind="primary" disabled={installing} onClick={() => void installNow()}>
          {t(installing ? "update.installing" : "update.installNow")}
        </Button>
      </div>
    </Modal>
  );
}

function NotesEntry({ entry }: { entry: ChangelogEntry }) {
  const { t } = useTranslation();
  const lists = [
    ["update.added", entry.added],
    ["update.fixed", entry.fixed],
    ["update.removed", entry.removed],
  ] as const;
  return (
    <div className="mb-3 last:mb-0">
      <p className="font-semibold">
        <span dir="ltr">{entry.version}</span> <span className="text-xs font-normal text-muted">{entry.date}</span>
      </p>
      {lists.map(([key, items]) =>
        items.length === 0 ? null : (
          <div key={key} className="mt-1">
            <p className="text-xs font-semibold text-muted">{t(key)}</p>
            <ul className="list-disc ps-5">
              {items.map((item, index) => (
                <li key={index}>{item}</li>
              ))}
            </ul>
          </div>
        ),
      )}
    </div>
  );
}
