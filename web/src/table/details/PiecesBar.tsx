// The pieces of an HTTP download on one thin track, always left to right like the file: each
// segment at its place, filled as far as it got.

import { useTranslation } from "react-i18next";
import type { DownloadInfo } from "../../bridge/records";
import { segmentFinished, segmentLength } from "./detailRules";

export function PiecesBar({ info }: { info: DownloadInfo }) {
  const { t } = useTranslation();
  const total = info.total ?? 0;
  const segments = info.segments ?? [];
  return (
    <div dir="ltr" aria-label={t("details.pieces")} role="img" className="relative h-2.5 w-full overflow-hidden rounded bg-surface-2">
      {segments.map((segment) => {
        const length = segmentLength(segment);
        const colour = segmentFinished(segment) ? "bg-ok" : info.state === "downloading" ? "bg-accent" : "bg-muted";
        return (
          <span
            key={segment.start}
            className="absolute inset-y-0 border-e border-surface"
            style={{ left: `${(segment.start / total) * 100}%`, width: `${(length / total) * 100}%` }}
          >
            <span className={`absolute inset-y-0 left-0 ${colour}`} style={{ width: `${Math.min(1, segment.done / length) * 100}%` }} />
          </span>
        );
      })}
    </div>
  );
}
