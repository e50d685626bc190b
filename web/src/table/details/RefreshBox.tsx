// A stopped HTTP download can take a fresh link: pasted, or caught again from its page.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bridge/commands";
import type { DownloadInfo } from "../../bridge/records";
import { Button } from "../../ui/Button";
import { INPUT_CLASS } from "../../ui/fields";
import type { ActionResult } from "./actionResult";

export function RefreshBox({ info, result }: { info: DownloadInfo; result: ActionResult }) {
  const { t } = useTranslation();
  const [link, setLink] = useState("");
  return (
    <div className="mt-4 rounded-lg border border-border p-3">
      <h4 className="font-semibold">{t("details.refreshTitle")}</h4>
      <p className="mt-1 text-xs text-muted">{t("details.refreshHint")}</p>
      <div className="mt-2 flex flex-wrap gap-2">
        <input
          dir="ltr"
          value={link}
          placeholder="https://…"
          spellCheck={false}
          onChange={(event) => setLink(event.target.value)}
          className={`min-w-48 flex-1 font-mono text-xs ${INPUT_CLASS}`}
        />
        <Button
          kind="primary"
          onClick={() => {
            const url = link.trim();
            if (url !== "") void result.run(() => commands.refreshLink(info.id, url), t("details.refreshed"));
          }}
        >
          {t("details.refresh")}
        </Button>
        {info.pageUrl !== null && (
          <Button onClick={() => void result.run(() => commands.recaptureLink(info.id), t("details.recaptureArmed"))}>
            {t("details.recapture")}
          </Button>
        )}
      </div>
    </div>
  );
}
