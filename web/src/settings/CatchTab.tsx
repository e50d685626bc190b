// The Browser downloads tab: whether links the browser extension or the clipboard offers are
// taken over, which file types, from what size, and which sites never.

import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { CatchRules, Settings } from "../bridge/records";
import { Button } from "../ui/Button";
import { Check, INPUT_CLASS, NumberField, Unit } from "../ui/fields";
import { Row } from "./Row";
import type { SettingsDialogStore } from "./settingsDialogStore";

const KB = 1024;

// Used as the never-caught sites' placeholder.
const EXAMPLE_SITE = "example.com";

export function CatchTab({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const texts = useStore(store, (state) => state.texts);
  const { edit, editTexts, resetCatchTypes } = store.getState();
  const setCatch = (change: Partial<CatchRules>) => edit((current) => ({ ...current, catch: { ...current.catch, ...change } }));
  const enabled = working.catch.enabled;

  return (
    <div className="flex flex-col gap-4">
      <Check checked={enabled} onChange={(on) => setCatch({ enabled: on })} label={t("catch.enabled")} hint={t("catch.enabledHint")} />
      {/* While taking over is off, nothing below applies. */}
      <fieldset disabled={!enabled} className="flex min-w-0 flex-col gap-4 border-t border-border pt-4 disabled:opacity-50">
        <Check
          checked={working.catchAsk}
          onChange={(on) => edit((current) => ({ ...current, catchAsk: on }))}
          label={t("catch.ask")}
          hint={t("catch.askHint")}
        />
        <Row
          label={t("catch.types")}
          aside={
            <Button kind="link" className="text-xs" onClick={() => void resetCatchTypes()}>
              {t("catch.reset")}
            </Button>
          }
          hint={t("catch.typesHint")}
        >
          {(id) => (
            <textarea
              id={id}
              rows={3}
              dir="ltr"
              spellCheck={false}
              value={texts.catchTypes}
              onChange={(e) => editTexts({ catchTypes: e.target.value })}
              className={`w-full font-mono ${INPUT_CLASS}`}
            />
          )}
        </Row>
        <Row label={t("catch.minSize")} hint={t("catch.minSizeHint")}>
          {(id) => (
            <>
              <NumberField
                id={id}
                value={working.catch.minSize}
                scale={KB}
                round
                min={0}
                max={1_000_000}
                onChange={(bytes) => setCatch({ minSize: bytes })}
              />
              <Unit>KB</Unit>
            </>
          )}
        </Row>
        <Row label={t("catch.skip")} hint={t("catch.skipHint")}>
          {(id) => (
            <textarea
              id={id}
              rows={2}
              dir="ltr"
              spellCheck={false}
              placeholder={EXAMPLE_SITE}
              value={texts.skipSites}
              onChange={(e) => editTexts({ skipSites: e.target.value })}
              className={`w-full font-mono ${INPUT_CLASS}`}
            />
          )}
        </Row>
      </fieldset>
    </div>
  );
}
