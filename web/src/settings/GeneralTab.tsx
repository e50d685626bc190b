// The General tab: connections, parallel downloads, double click, language, theme, the program's
// behaviour switches, the media file-name template, the virus scan and the yt-dlp box.

import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { DoubleClick, LanguageSetting, Settings, ThemeSetting, VirusScanner } from "../bridge/records";
import { useMainStore } from "../frame/mainStore";
import { isolateLeftToRight } from "../texts/isolate";
import { useLanguage } from "../texts/useLanguage";
import { Check, Choice, INPUT_CLASS, NumberField } from "../ui/fields";
import { Row } from "./Row";
import type { SettingsDialogStore } from "./settingsDialogStore";
import { YtdlpBox } from "./YtdlpBox";

const DOUBLE_CLICK: { value: DoubleClick; text: string }[] = [
  { value: "open", text: "settings.dcOpen" },
  { value: "folder", text: "settings.dcFolder" },
  { value: "details", text: "settings.dcDetails" },
];

const THEMES: { value: ThemeSetting; text: string }[] = [
  { value: "system", text: "settings.themeSystem" },
  { value: "light", text: "settings.themeLight" },
  { value: "dark", text: "settings.themeDark" },
];

type Flag = "closeToTray" | "startWithWindows" | "notify" | "autoUpdate" | "clipboard";

const FLAGS: { key: Flag; label: string; hint: string }[] = [
  { key: "closeToTray", label: "settings.tray", hint: "settings.trayHint" },
  { key: "startWithWindows", label: "settings.startup", hint: "settings.startupHint" },
  { key: "notify", label: "settings.notify", hint: "settings.notifyHint" },
  { key: "autoUpdate", label: "settings.autoUpdate", hint: "settings.autoUpdateHint" },
  { key: "clipboard", label: "settings.clipboard", hint: "settings.clipboardHint" },
];

// Defender's findings are handled in Windows Security; ClamAV is its own place to look.
const SCAN_HANDLERS: Record<VirusScanner, string> = { "Microsoft Defender": "Windows Security", ClamAV: "ClamAV" };

export function GeneralTab({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const hint = (key: string) => isolateLeftToRight(t(key), language);
  const scanner = useMainStore((state) => state.tools?.virusScanner) ?? "ClamAV";
  const edit = useStore(store, (state) => state.edit);
  const set = <K extends keyof Settings>(key: K, value: Settings[K]) => edit((current) => ({ ...current, [key]: value }));

  return (
    <div className="flex flex-col gap-4">
      <Row label={t("settings.connections")} hint={hint("settings.connectionsHint")}>
        {(id) => <NumberField id={id} value={working.connections} min={1} max={16} onChange={(n) => set("connections", n)} />}
      </Row>
      <Row label={t("settings.concurrent")} hint={hint("settings.concurrentHint")}>
        {(id) => <NumberField id={id} value={working.maxConcurrent} min={1} max={10} onChange={(n) => set("maxConcurrent", n)} />}
      </Row>
      <Row label={t("settings.doubleClick")}>
        {(id) => (
          <Choice
            id={id}
            value={working.doubleClick}
            options={DOUBLE_CLICK.map(({ value, text }) => ({ value, text: t(text) }))}
            onChange={(value) => set("doubleClick", value)}
          />
        )}
      </Row>
      <Row label={t("settings.language")}>
        {(id) => (
          <select id={id} value={working.language} onChange={(e) => set("language", e.target.value as LanguageSetting)} className={INPUT_CLASS}>
            <option value="system">{t("settings.languageSystem")}</option>
            {/* Each language is named in itself, whatever the page's language. */}
            <option value="en" lang="en" dir="ltr">
              English
            </option>
            <option value="ar" lang="ar" dir="rtl">
              العربية
            </option>
          </select>
        )}
      </Row>
      <Row label={t("settings.theme")}>
        {(id) => (
          <Choice
            id={id}
            value={working.theme}
            options={THEMES.map(({ value, text }) => ({ value, text: t(text) }))}
            onChange={(value) => set("theme", value)}
          />
        )}
      </Row>

      <div className="flex flex-col gap-3 border-t border-border pt-4">
        {FLAGS.map(({ key, label, hint }) => (
          <Check key={key} checked={working[key]} onChange={(on) => set(key, on)} label={t(label)} hint={t(hint)} />
        ))}
      </div>

      <div className="flex flex-col gap-4 border-t border-border pt-4">
        <Row label={t("settings.template")} hint={hint("settings.templateHint")}>
          {(id) => (
            <input
              id={id}
              dir="ltr"
              spellCheck={false}
              value={working.nameTemplate}
              onChange={(e) => set("nameTemplate", e.target.value)}
              className={`w-full max-w-md font-mono ${INPUT_CLASS}`}
            />
          )}
        </Row>
        <Check
          checked={working.defenderScan}
          onChange={(on) => set("defenderScan", on)}
          label={t("settings.defender", { scanner })}
          hint={t("settings.defenderHint", { handler: SCAN_HANDLERS[scanner] })}
        />
      </div>

      <YtdlpBox store={store} working={working} />
    </div>
  );
}
