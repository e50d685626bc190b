// The site grabber dialog: the program crawls a web site from a start page for files of the
// chosen types, reporting each batch of pages; the dialog lists what the finished scan found
// and hands the ticked files to the program as a batch of links. One scan at a time: its button
// turns into Stop while a scan runs. Closing the dialog always stops the crawl.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands, events } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { GrabbedFile, GrabberProgress, Settings } from "../bridge/records";
import { isolateLeftToRight } from "../texts/isolate";
import { useLanguage } from "../texts/useLanguage";
import { Button, Spinner } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import { Panel } from "../ui/Panel";
import { DEFAULT_GROUPS, scanTypes, TYPE_GROUPS, type TypeGroupId } from "./fileTypes";
import { FoundFiles } from "./FoundFiles";
import { grabCounts } from "./grabCounts";

const DEPTHS = [0, 1, 2, 3] as const;

// A result line, kept as its text key and numbers so it follows a change of language.
type Message = { key: "grab.done" | "grab.stopped"; pages: number; files: number } | { key: "grab.queued"; count: number };

export function SiteGrabberDialog({ settings, onClose }: { settings: Settings; onClose: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const [address, setAddress] = useState("");
  const [depth, setDepth] = useState(1);
  const [groups, setGroups] = useState<readonly TypeGroupId[]>(DEFAULT_GROUPS);
  const [other, setOther] = useState("");
  const [filter, setFilter] = useState("");
  const [queue, setQueue] = useState("main");
  const [files, setFiles] = useState<readonly GrabbedFile[] | null>(null);
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState<GrabberProgress | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const unlisten = events.onGrabberProgress(setProgress);
    return () => {
      unlisten();
      commands.grabberStop().catch(() => undefined);
    };
  }, []);

  const types = scanTypes(groups, other);
  const canScan = address.trim() !== "" && types.length > 0;

  const scan = async () => {
    setScanning(true);
    setError(null);
    setMessage(null);
    setFiles(null);
    setProgress({ pages: 0, files: 0, done: false });
    try {
      const result = await commands.grabberScan(address.trim(), depth, types);
      setFiles(result.files);
      setMessage({ key: result.stopped ? "grab.stopped" : "grab.done", pages: result.pages, files: result.files.length });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setScanning(false);
    }
  };

  const toggleGroup = (group: TypeGroupId) =>
    setGroups((current) => (current.includes(group) ? current.filter((ticked) => ticked !== group) : [...current, group]));

  return (
    <Panel title={t("grab.title")} actions={<Button onClick={onClose}>{t("batch.close")}</Button>}>
      <p className="mt-1 text-sm text-muted">{t("grab.intro")}</p>

      <form
        noValidate
        className="mt-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (canScan && !scanning) void scan();
        }}
      >
        <div className="flex flex-wrap items-center gap-2">
          <input
            type="text"
            dir="ltr"
            spellCheck={false}
            autoComplete="off"
            value={address}
            onChange={(event) => setAddress(event.target.value)}
            placeholder="https://example.com/downloads/"
            className={`min-w-60 flex-1 ${INPUT_CLASS}`}
          />
          <label className="flex items-center gap-1.5 text-sm">
            {t("grab.depth")}
            <select value={depth} onChange={(event) => setDepth(Number(event.target.value))} className={INPUT_CLASS}>
              {DEPTHS.map((level) => (
                <option key={level} value={level}>
                  {isolateLeftToRight(t(`grab.depth${level}`), language)}
                </option>
              ))}
            </select>
          </label>
          {scanning ? (
            <Button kind="danger" onClick={() => void commands.grabberStop().catch(() => undefined)}>
              <Spinner />
              {t("grab.stop")}
            </Button>
          ) : (
            <Button type="submit" kind="primary" disabled={!canScan}>
              {t("grab.scan")}
            </Button>
          )}
        </div>
        <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-2 text-sm">
          {TYPE_GROUPS.map((group) => (
            <label key={group.id} title={group.extensions.join(", ")} className="flex items-center gap-1.5">
              <input type="checkbox" checked={groups.includes(group.id)} onChange={() => toggleGroup(group.id)} />
              {t(`grab.${group.id}`)}
            </label>
          ))}
          <input
            type="text"
            // Extensions read left to right; the placeholder is a sentence in the page's language.
            dir={other === "" ? undefined : "ltr"}
            spellCheck={false}
            autoComplete="off"
            value={other}
            onChange={(event) => setOther(event.target.value)}
            placeholder={t("grab.other")}
            aria-label={t("grab.other")}
            className={`min-w-40 flex-1 ${INPUT_CLASS}`}
          />
        </div>
      </form>

      {scanning && progress !== null && (
        <p role="status" className="mt-3 text-sm text-muted">
          {t("grab.progress", grabCounts(t, progress.pages, progress.files))}
        </p>
      )}
      {message !== null && (
        <p role="status" className="mt-3 text-sm text-ok">
          {message.key === "grab.queued"
            ? t(message.key, { count: message.count })
            : t(message.key, grabCounts(t, message.pages, message.files))}
        </p>
      )}
      {error !== null && (
        <p role="alert" className="mt-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}

      {files !== null && files.length > 0 && (
        <FoundFiles
          files={files}
          filter={filter}
          onFilter={setFilter}
          queues={settings.queues}
          queue={queue}
          onQueue={setQueue}
          onQueued={(count) => setMessage({ key: "grab.queued", count })}
          onError={setError}
        />
      )}
    </Panel>
  );
}
