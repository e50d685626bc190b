// The add-links dialog: a list of links, typed, pasted or loaded from a text file, handed to the
// program, which looks each one up in the background and queues it at the best quality (or as
// audio). Its progress line follows every batch the program reports while the dialog is open.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import { useBatchProgress } from "../frame/useBatchProgress";
import type { Settings } from "../bridge/records";
import { Button } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import { Panel } from "../ui/Panel";
import { QueueSelect } from "../ui/QueueSelect";
import { linksOfText } from "./links";

export function AddLinksDialog({ settings, onClose }: { settings: Settings; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [queue, setQueue] = useState("main");
  const [audio, setAudio] = useState(false);
  const { progress, starting, started } = useBatchProgress();
  const [error, setError] = useState<string | null>(null);


  const links = linksOfText(text);
  const lookingUp = progress !== null && progress.done < progress.total;

  const load = async () => {
    try {
      const loaded = await commands.pickLinkList();
      if (loaded !== null) setText(loaded.trim());
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const add = async () => {
    try {
      starting();
      started(await commands.batchAdd(links, queue, audio));
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <Panel title={t("batch.title")}>
      <textarea
        rows={6}
        // Links read left to right; the placeholder is a sentence in the page's language.
        dir={text === "" ? undefined : "ltr"}
        spellCheck={false}
        value={text}
        onChange={(event) => setText(event.target.value)}
        placeholder={t("batch.placeholder")}
        aria-label={t("batch.placeholder")}
        className={`mt-3 block w-full resize-y font-mono placeholder:font-sans ${INPUT_CLASS}`}
      />
      <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-2 text-sm">
        <Button onClick={() => void load()}>{t("batch.load")}</Button>
        <span className="text-muted tabular-nums">{t("batch.count", { count: links.length })}</span>
        <label className="flex items-center gap-1.5">
          {t("batch.queue")}
          <QueueSelect compact queues={settings.queues} value={queue} onChange={setQueue} />
        </label>
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={audio} onChange={(event) => setAudio(event.target.checked)} />
          {t("batch.audio")}
        </label>
      </div>
      {progress !== null && (
        <p role="status" className="mt-3 text-sm text-muted">
          {t(lookingUp ? "batch.progress" : "batch.finished", { ...progress })}
        </p>
      )}
      {error !== null && (
        <p role="alert" className="mt-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
      <div className="mt-4 flex justify-end gap-2">
        <Button onClick={onClose}>{t("batch.close")}</Button>
        <Button kind="primary" disabled={links.length === 0 || lookingUp} onClick={() => void add()}>
          {t("batch.add", { count: links.length })}
        </Button>
      </div>
    </Panel>
  );
}
