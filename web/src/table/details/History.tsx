// A download's own log, newest first; failures stand out.

import { useTranslation } from "react-i18next";
import type { LogLine } from "../../bridge/records";
import { formatDate } from "../../frame/format";
import { useLanguage } from "../../texts/useLanguage";

export function History({ log }: { log: readonly LogLine[] }) {
  const { t } = useTranslation();
  const language = useLanguage();
  return (
    <div className="mt-4">
      <h4 className="font-semibold">{t("details.history")}</h4>
      <ol className="mt-1 max-h-40 overflow-y-auto text-sm">
        {[...log].reverse().map((line, index) => (
          <li key={index} className={`flex gap-3 py-0.5 ${line.text.startsWith("Failed") ? "text-danger" : ""}`}>
            <span className="shrink-0 text-muted tabular-nums">{formatDate(line.at, language)}</span>
            <span className="min-w-0 break-words">
              <bdi>{line.text}</bdi>
            </span>
          </li>
        ))}
      </ol>
    </div>
  );
}
