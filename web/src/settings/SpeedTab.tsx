// The Speed tab: one limit for all downloads, another for part of the day, and a cap per hour.

import { useTranslation } from "react-i18next";
import type { Settings, Speed, SpeedProfile } from "../bridge/records";
import { Check, NumberField, TimeField, Unit } from "../ui/fields";
import { Row } from "./Row";
import type { SettingsDialogStore } from "./settingsDialogStore";
import { DEFAULT_PROFILE } from "./settingsRules";

const MAX = 1_000_000;

export function SpeedTab({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const { edit } = store.getState();
  const setSpeed = (change: Partial<Speed>) => edit((current) => ({ ...current, speed: { ...current.speed, ...change } }));
  const profile = working.speed.profile;
  const setProfile = (change: Partial<SpeedProfile>) =>
    edit((current) => {
      const now = current.speed.profile;
      return now === null ? current : { ...current, speed: { ...current.speed, profile: { ...now, ...change } } };
    });

  return (
    <div className="flex flex-col gap-4">
      <Row label={t("speed.limit")} hint={t("speed.limitHint")}>
        {(id) => (
          <>
            <NumberField id={id} value={working.speed.limitKbps} min={0} max={MAX} onChange={(n) => setSpeed({ limitKbps: n })} />
            <Unit>KB/s</Unit>
          </>
        )}
      </Row>

      <div className="flex flex-col gap-3 border-t border-border pt-4">
        <Check
          checked={profile !== null}
          onChange={(on) => setSpeed({ profile: on ? DEFAULT_PROFILE : null })}
          label={t("speed.profile")}
          hint={t("speed.profileHint")}
        />
        {profile !== null && (
          <div className="flex flex-wrap items-center gap-2 ps-6.5">
            <label className="flex items-center gap-2">
              {t("speed.from")}
              <TimeField value={profile.from} unreadable={0} onChange={(from) => setProfile({ from: from ?? 0 })} />
            </label>
            <label className="flex items-center gap-2">
              {t("speed.to")}
              <TimeField value={profile.to} unreadable={0} onChange={(to) => setProfile({ to: to ?? 0 })} />
            </label>
            <span className="flex items-center gap-2">
              <label className="flex items-center gap-2">
                {t("speed.limitTo")}
                <NumberField value={profile.limitKbps} min={0} max={MAX} onChange={(n) => setProfile({ limitKbps: n })} />
              </label>
              <Unit>KB/s</Unit>
            </span>
          </div>
        )}
      </div>

      <div className="border-t border-border pt-4">
        <Row label={t("speed.cap")} hint={t("speed.capHint")}>
          {(id) => (
            <>
              <NumberField id={id} value={working.speed.hourlyCapMb} min={0} max={MAX} onChange={(n) => setSpeed({ hourlyCapMb: n })} />
              <Unit>MB/h</Unit>
            </>
          )}
        </Row>
      </div>

      <p className="text-xs text-muted">{t("speed.mediaNote")}</p>
    </div>
  );
}
