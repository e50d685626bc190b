// Checks a finished file against the checksum its site publishes.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bridge/commands";
import type { ChecksumResult, DownloadInfo } from "../../bridge/records";
import { Button } from "../../ui/Button";
import { INPUT_CLASS } from "../../ui/fields";
import type { ActionResult } from "./actionResult";

export function ChecksumBox({ info, result }: { info: DownloadInfo; result: ActionResult }) {
  const { t } = useTranslation();
  const [expected, setExpected] = useState("");
  const [answer, setAnswer] = useState<ChecksumResult | null>(null);
  return (
    <div className="mt-4 rounded-lg border border-border p-3">
      <h4 className="font-semibold">{t("details.checksum")}</h4>
      <div className="mt-2 flex flex-wrap gap-2">
        <input
          // A checksum reads left to right; the placeholder is a sentence in the page's language.
          dir={expected === "" ? undefined : "ltr"}
          value={expected}
          placeholder={t("details.checksumPlaceholder")}
          spellCheck={false}
          onChange={(event) => setExpected(event.target.value)}
          className={`min-w-48 flex-1 font-mono text-xs ${INPUT_CLASS}`}
        />
        <Button
          onClick={() => {
            if (expected.trim() === "") return;
            void result.run(async () => setAnswer(await commands.verifyChecksum(info.id, expected)));
          }}
        >
          {t("details.verify")}
        </Button>
      </div>
      {answer !== null && (
        <p className={`mt-2 text-sm ${answer.matches ? "text-ok" : "text-danger"}`}>
          {t(answer.matches ? "details.sumOk" : "details.sumBad", { algorithm: answer.algorithm })}{" "}
          <code dir="ltr" className="font-mono text-xs break-all">
            {answer.actual}
          </code>
        </p>
      )}
    </div>
  );
}
