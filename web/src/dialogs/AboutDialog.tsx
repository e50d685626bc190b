// The about dialog: a card with the program's name, version and maker, the update check and the
// problem report, the privacy note and the searchable list of open-source components.

import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { AppUpdateInfo } from "../bridge/records";
import { Button } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import { Logo } from "../ui/Logo";
import { COMPONENTS, componentShown } from "./components";

// The status line, kept as a text key (or a failure's own text) so it follows the language.
type Status = { key: string; values?: Record<string, string> } | { text: string };

export function AboutDialog({
  onUpdate,
  onReport,
  onClose,
}: {
  onUpdate: (update: AppUpdateInfo) => void;
  onReport: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [version, setVersion] = useState("");
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState<Status | null>(null);
  const id = useId();

  useEffect(() => {
    let live = true;
    commands.appInfo().then(
      (info) => live && setVersion(info.version),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const check = async () => {
    setStatus({ key: "ytdlp.checking" });
    try {
      const update = await commands.appUpdateCheck();
      if (update === null) {
        setStatus({ key: "update.none" });
      } else {
        setStatus({ key: "update.available", values: { version: update.version } });
        onUpdate(update);
      }
    } catch (failure) {
      setStatus({ text: errorText(failure) });
    }
  };

  const shown = COMPONENTS.filter((component) => componentShown(component, search));
  return (
    <section aria-labelledby={`${id}-title`} className="rounded-xl border border-border bg-surface p-4">
      <div className="flex items-start gap-4">
        <Logo size={56} />
        <div className="min-w-0 flex-1">
          <h2 id={`${id}-title`} className="text-lg font-semibold">
            {/* Name and version read as one left-to-right run, in Arabic too. */}
            <span dir="ltr">Velmora {version}</span>
          </h2>
          <p className="text-sm text-muted">{t("about.by")}</p>
          <div className="mt-3 flex flex-wrap items-center gap-2">
            <Button onClick={() => void check()}>{t("update.check")}</Button>
            <Button onClick={onReport}>{t("report.open")}</Button>
            {status !== null && (
              <span role="status" className="text-sm text-muted">
                {"text" in status ? status.text : t(status.key, status.values)}
              </span>
            )}
          </div>
        </div>
        <Button onClick={onClose}>{t("batch.close")}</Button>
      </div>

      <h3 className="mt-5 font-semibold">{t("about.privacyTitle")}</h3>
      <p className="mt-1 text-sm text-muted">{t("about.privacy")}</p>

      <h3 className="mt-5 font-semibold">{t("about.licensesTitle", { count: COMPONENTS.length })}</h3>
      <p className="mt-1 text-sm text-muted">{t("about.licensesHint")}</p>
      <input
        type="search"
        value={search}
        placeholder={t("about.search")}
        aria-label={t("about.search")}
        onChange={(event) => setSearch(event.target.value)}
        className={`mt-3 w-full max-w-sm ${INPUT_CLASS}`}
      />
      <div className="mt-3 max-h-64 overflow-y-auto rounded-lg border border-border">
        <table className="w-full table-fixed text-sm">
          <tbody>
            {shown.map((component) => (
              <tr key={component.name} className="border-b border-border last:border-b-0">
                <td className="w-[28%] px-3 py-1.5 font-medium">{component.name}</td>
                <td dir="ltr" className="w-[12%] px-3 py-1.5 text-start text-muted">
                  {component.version}
                </td>
                <td className="w-[22%] truncate px-3 py-1.5" title={component.license}>
                  {component.license}
                </td>
                <td className="w-[10%] px-3 py-1.5 text-muted">{t(`about.kind.${component.kind}`)}</td>
                <td dir="ltr" className="truncate px-3 py-1.5 text-start" title={component.url}>
                  <button type="button" onClick={() => void commands.openUrl(component.url).catch(() => {})} className="max-w-full truncate text-accent hover:underline">
                    {component.url}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
