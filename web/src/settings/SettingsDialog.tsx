// The settings dialog: a card in the page's column that edits a working copy of the user's
// settings in five tabs and sends the whole record back on Save. The proxy password travels on
// its own after the record; Import replaces the settings at once, Export writes them out.
//
// `onClose` hides the dialog, with the record the program applied after Save or Import (the
// frame makes it its settings copy). `onApplied` hands over a record that is already in force
// although the save failed afterwards (the password could not be stored), so the page still
// matches the program while the dialog stays open with the error.

import { useEffect, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { Settings } from "../bridge/records";
import { Button } from "../ui/Button";
import { Panel } from "../ui/Panel";
import { CatchTab } from "./CatchTab";
import { CategoriesTab } from "./CategoriesTab";
import { GeneralTab } from "./GeneralTab";
import { NetworkTab } from "./NetworkTab";
import { createSettingsDialogStore, type SettingsDialogStore } from "./settingsDialogStore";
import { TABS, type Tab } from "./settingsRules";
import { SpeedTab } from "./SpeedTab";

const PANELS: Record<Tab, typeof GeneralTab> = {
  general: GeneralTab,
  catch: CatchTab,
  categories: CategoriesTab,
  speed: SpeedTab,
  network: NetworkTab,
};

export function SettingsDialog({
  onClose,
  onApplied,
}: {
  onClose: (applied?: Settings) => void;
  onApplied: (applied: Settings) => void;
}) {
  const { t } = useTranslation();
  const [store] = useState(createSettingsDialogStore);
  useEffect(() => store.getState().open(), [store]);
  const tab = useStore(store, (state) => state.tab);
  const working = useStore(store, (state) => state.working);
  const error = useStore(store, (state) => state.error);
  const saving = useStore(store, (state) => state.saving);
  const { save, importSettings, exportSettings } = store.getState();
  const TabPanel = PANELS[tab];

  const onSave = async () => {
    const { applied, complete } = await save();
    if (complete && applied !== null) onClose(applied);
    else if (applied !== null) onApplied(applied);
  };

  const onImport = async () => {
    const applied = await importSettings();
    if (applied !== null) onClose(applied);
  };

  return (
    <Panel large title={t("settings.title")}>
      <TabStrip store={store} />
      <div role="tabpanel" id={`settings-panel`} aria-labelledby={`settings-tab-${tab}`} className="min-h-40 py-4">
        {working !== null && <TabPanel store={store} working={working} />}
      </div>

      {error !== null && (
        <p role="alert" className="mb-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
      <div className="flex flex-wrap items-center gap-2 border-t border-border pt-4">
        <Button onClick={() => void exportSettings()}>{t("settings.export")}</Button>
        <Button onClick={() => void onImport()}>{t("settings.import")}</Button>
        <Button className="ms-auto" onClick={() => onClose()}>
          {t("settings.cancel")}
        </Button>
        <Button kind="primary" disabled={working === null || saving} onClick={() => void onSave()}>
          {t("settings.save")}
        </Button>
      </div>
    </Panel>
  );
}

// The five tabs; arrow keys move along the strip in the reading direction.
function TabStrip({ store }: { store: SettingsDialogStore }) {
  const { t } = useTranslation();
  const tab = useStore(store, (state) => state.tab);
  const setTab = useStore(store, (state) => state.setTab);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const rtl = getComputedStyle(event.currentTarget).direction === "rtl";
    const step = { ArrowRight: rtl ? -1 : 1, ArrowLeft: rtl ? 1 : -1 }[event.key];
    const at = TABS.indexOf(tab);
    const next =
      event.key === "Home" ? 0 : event.key === "End" ? TABS.length - 1 : step === undefined ? null : (at + step + TABS.length) % TABS.length;
    if (next === null) return;
    event.preventDefault();
    setTab(TABS[next]!);
    event.currentTarget.querySelector<HTMLElement>(`#settings-tab-${TABS[next]}`)?.focus();
  };

  return (
    <div role="tablist" aria-label={t("settings.title")} onKeyDown={onKeyDown} className="mt-3 flex flex-wrap gap-1 border-b border-border">
      {TABS.map((id) => (
        <button
          key={id}
          type="button"
          role="tab"
          id={`settings-tab-${id}`}
          aria-selected={tab === id}
          aria-controls="settings-panel"
          tabIndex={tab === id ? 0 : -1}
          onClick={() => setTab(id)}
          className="-mb-px border-b-2 border-transparent px-3 py-2 text-sm text-muted hover:text-fg aria-selected:border-accent aria-selected:font-medium aria-selected:text-fg"
        >
          {t(`settings.tab.${id}`)}
        </button>
      ))}
    </div>
  );
}
