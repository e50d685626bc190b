// The report dialog: a modal window that sends a crash report (offered after a crash) or a
// problem report to the maker, after letting the user see exactly what is sent. Nothing is sent
// until the user clicks Send; "Don't send" drops the stored crash record.

import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { Report } from "../bridge/records";
import { Button } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import { Modal } from "../ui/Modal";

const MESSAGE_MAX = 2000;
const EMAIL_MAX = 254;

export function ReportDialog({ kind, onClose }: { kind: "crash" | "problem"; onClose: () => void }) {
  const { t } = useTranslation();
  const [message, setMessage] = useState("");
  const [email, setEmail] = useState("");
  const [preview, setPreview] = useState<Report | null>(null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [reference, setReference] = useState<string | null>(null);
  const close = useRef<HTMLButtonElement>(null);
  const id = useId();
  const crash = kind === "crash";

  useEffect(() => {
    if (reference !== null) close.current?.focus();
  }, [reference]);

  if (reference !== null) {
    return (
      <Modal labelledBy={`${id}-thanks`}>
        <p id={`${id}-thanks`} className="text-sm">
          {t("report.thanks", { ref: reference })}
        </p>
        <div className="mt-4 flex justify-end">
          <Button ref={close} onClick={onClose}>
            {t("batch.close")}
          </Button>
        </div>
      </Modal>
    );
  }

  const togglePreview = async () => {
    if (preview !== null) return setPreview(null);
    try {
      setPreview(await commands.reportPreview(kind, message, email));
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const send = async () => {
    setSending(true);
    setError(null);
    try {
      setReference(await commands.reportSend(kind, message, email, preview));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  };

  const dismiss = () => {
    if (crash) commands.reportDismiss().catch(() => {});
    onClose();
  };

  return (
    <Modal labelledBy={`${id}-title`}>
      <h2 id={`${id}-title`} className="text-lg font-semibold">
        {t(crash ? "report.crashTitle" : "report.problemTitle")}
      </h2>
      <p className="mt-1 text-sm text-muted">{t(crash ? "report.crashIntro" : "report.problemIntro")}</p>

      <label className="mt-4 flex flex-col gap-1 text-sm">
        {t("report.what")}
        <textarea
          rows={4}
          maxLength={MESSAGE_MAX}
          value={message}
          onChange={(event) => {
            setMessage(event.target.value);
            setPreview(null);
          }}
          className={INPUT_CLASS}
        />
      </label>
      <label className="mt-3 flex flex-col gap-1 text-sm">
        {t("report.email")}
        <input
          type="email"
          dir="ltr"
          maxLength={EMAIL_MAX}
          value={email}
          onChange={(event) => {
            setEmail(event.target.value);
            setPreview(null);
          }}
          className={INPUT_CLASS}
        />
      </label>
      <p className="mt-3 text-xs text-muted">{t("report.contents")}</p>

      <div className="mt-2">
        <Button kind="link" aria-expanded={preview !== null} onClick={() => void togglePreview()} className="px-0">
          {t(preview !== null ? "report.hide" : "report.show")}
        </Button>
        {preview !== null && (
          <pre dir="ltr" className="mt-1 max-h-48 overflow-auto rounded-lg border border-border bg-surface-2 p-2 text-start font-mono text-xs break-all whitespace-pre-wrap">
            {JSON.stringify(preview, null, 2)}
          </pre>
        )}
      </div>
      {error !== null && (
        <p role="alert" className="mt-2 text-sm text-danger">
          {error}
        </p>
      )}

      <div className="mt-4 flex flex-wrap justify-end gap-2">
        <Button disabled={sending} onClick={dismiss}>
          {t(crash ? "report.dontSend" : "report.cancel")}
        </Button>
        <Button kind="primary" disabled={sending || (!crash && message.trim() === "")} onClick={() => void send()}>
          {t(sending ? "report.sending" : "report.send")}
        </Button>
      </div>
    </Modal>
  );
}
