// The yt-dlp box: which copy is in use and when it was last checked, whether it is kept up to
// date (saved with Save), and two buttons that act at once: Check now and Roll back.

import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { Settings } from "../bridge/records";
import { formatDate } from "../frame/format";
import { useLanguage } from "../texts/useLanguage";
import { Button, Spinner } from "../ui/Button";
import { Check } from "../ui/fields";
import type { SettingsDialogStore } from "./settingsDialogStore";

export function YtdlpBox({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const status = useStore(store, (state) => state.ytdlp);
  const busy = useStore(store, (state) => state.ytdlpBusy);
  const message = useStore(store, (state) => state.ytdlpMessage);
  const { edit, checkNow, rollBack } = store.getState();

  const copy = status?.updated ? t("ytdlp.updatedCopy") : t("ytdlp.bundledCopy");
  const checked = status !== null && status.lastCheck !== 0 ? ` · ${t("ytdlp.lastCheck", { when: formatDate(status.lastCheck, language) })}` : "";

  return (
    <section aria-label={t("ytdlp.title")} className="rounded-lg border border-border bg-surface-2/40 p-3">
      <h3 className="font-semibold">{t("ytdlp.title")}</h3>
      <p className="mt-0.5 text-xs text-muted">
        {t("ytdlp.inUse", { version: status?.version ?? "?" })} {copy}
        {checked}
      </p>
      <div className="mt-3">
        <Check
          checked={working.ytdlpAutoUpdate}
          onChange={(on) => edit((current) => ({ ...current, ytdlpAutoUpdate: on }))}
          label={t("ytdlp.auto")}
          hint={t("ytdlp.autoHint")}
        />
      </div>
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <Button disabled={busy} onClick={() => void checkNow((key, values) => t(key, values))}>
          {busy && <Spinner />}
          {busy ? t("ytdlp.checking") : t("ytdlp.checkNow")}
        </Button>
        {status?.updated && <Button onClick={() => void rollBack(t("ytdlp.rolledBack"))}>{t("ytdlp.rollBack")}</Button>}
        {message !== null && (
          <p role="status" className="text-sm">
            <bdi>{message}</bdi>
          </p>
        )}
      </div>
    </section>
  );
}
