// The settings dialog's state while it is open: the working copy of the record and its list
// texts, the typed proxy password, the yt-dlp box, and the error line; with the actions the
// dialog's controls call. One store per opening: closing drops every unsaved edit.

import { createStore } from "zustand/vanilla";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { Settings, YtdlpStatus } from "../bridge/records";
import { listTextsOf, recordToSave, withNewCategory, withoutCategory, type ListTexts, type Tab } from "./settingsRules";

export interface SettingsDialogState {
  tab: Tab;
  // None until get_settings answers.
  working: Settings | null;
  texts: ListTexts;
  password: string;
  passwordStored: boolean;
  ytdlp: YtdlpStatus | null;
  ytdlpBusy: boolean;
  ytdlpMessage: string | null;
  // Once set it stays until the dialog closes.
  error: string | null;
  saving: boolean;

  // Issues the three opening calls; the returned function makes later replies count for nothing.
  open(): () => void;
  setTab(tab: Tab): void;
  edit(change: (working: Settings) => Settings): void;
  editTexts(change: Partial<ListTexts>): void;
  setCategoryTypes(index: number, text: string): void;
  setPassword(password: string): void;
  addCategory(name: string, nowMs: number): void;
  removeCategory(index: number): void;
  chooseFolder(index: number): Promise<void>;
  resetCatchTypes(): Promise<void>;
  // The record the program applied (null when none), and whether every step succeeded: a
  // password that could not be stored fails the save after the record was applied.
  save(): Promise<{ applied: Settings | null; complete: boolean }>;
  // The record the program applied, or null when nothing was applied.
  importSettings(): Promise<Settings | null>;
  exportSettings(): Promise<void>;
  checkNow(translate: (key: string, values: { version: string | null }) => string): Promise<void>;
  rollBack(rolledBackText: string): Promise<void>;
}

const NO_TEXTS: ListTexts = { catchTypes: "", skipSites: "", categoryTypes: [] };

export function createSettingsDialogStore() {
  return createStore<SettingsDialogState>()((set, get) => {
    const load = (settings: Settings) => set({ working: settings, texts: listTextsOf(settings) });
    const fail = (failure: unknown) => set({ error: errorText(failure) });

    return {
      tab: "general",
      working: null,
      texts: NO_TEXTS,
      password: "",
      passwordStored: false,
      ytdlp: null,
      ytdlpBusy: false,
      ytdlpMessage: null,
      error: null,
      saving: false,

      open() {
        let live = true;
        commands.getSettings().then(
          (settings) => live && load(settings),
          (failure) => live && fail(failure),
        );
        commands.hasProxyPassword().then(
          (stored) => live && set({ passwordStored: stored }),
          () => {},
        );
        commands.ytdlpStatus().then(
          (status) => live && set({ ytdlp: status }),
          () => {},
        );
        return () => {
          live = false;
        };
      },

      setTab: (tab) => set({ tab }),

      edit(change) {
        const { working } = get();
        if (working !== null) set({ working: change(working) });
      },

      editTexts: (change) => set({ texts: { ...get().texts, ...change } }),

      setCategoryTypes(index, text) {
        const categoryTypes = [...get().texts.categoryTypes];
        categoryTypes[index] = text;
        set({ texts: { ...get().texts, categoryTypes } });
      },

      setPassword: (password) => set({ password }),

      addCategory(name, nowMs) {
        const { working, texts } = get();
        if (working !== null) set(withNewCategory(working, texts, name, nowMs));
      },

      removeCategory(index) {
        const { working, texts } = get();
        if (working !== null) set(withoutCategory(working, texts, index));
      },

      async chooseFolder(index) {
        const current = get().working?.categories[index]?.folder ?? undefined;
        const folder = await commands.chooseFolder(current).catch(() => null);
        if (folder === null) return;
        get().edit((working) => ({
          ...working,
          categories: working.categories.map((category, i) => (i === index ? { ...category, folder } : category)),
        }));
      },

      async resetCatchTypes() {
        const defaults = await commands.catchDefaults().catch(() => null);
        if (defaults !== null) get().editTexts({ catchTypes: defaults.extensions.join(" ") });
      },

      async save() {
        const { working, texts, password } = get();
        if (working === null || get().saving) return { applied: null, complete: false };
        set({ saving: true });
        let applied: Settings | null = null;
        try {
          applied = await commands.setSettings(recordToSave(working, texts));
          // An empty field sends nothing: the stored password stays.
          if (password !== "") await commands.setProxyPassword(password);
          load(applied);
          return { applied, complete: true };
        } catch (failure) {
          // The record may be in force already when only the password failed.
          fail(failure);
          return { applied, complete: false };
        } finally {
          set({ saving: false });
        }
      },

      async importSettings() {
        try {
          const applied = await commands.importSettings();
          if (applied !== null) load(applied);
          return applied;
        } catch (failure) {
          fail(failure);
          return null;
        }
      },

      async exportSettings() {
        await commands.exportSettings().catch(fail);
      },

      async checkNow(translate) {
        set({ ytdlpBusy: true });
        try {
          const check = await commands.ytdlpCheckNow();
          const message =
            check.result === "failed" ? check.message : translate(`ytdlp.${check.result}`, { version: check.version });
          set({ ytdlpMessage: message });
          set({ ytdlp: await commands.ytdlpStatus() });
        } catch (failure) {
          set({ ytdlpMessage: errorText(failure) });
        } finally {
          set({ ytdlpBusy: false });
        }
      },

      async rollBack(rolledBackText) {
        try {
          set({ ytdlp: await commands.ytdlpRollBack(), ytdlpMessage: rolledBackText });
        } catch (failure) {
          set({ ytdlpMessage: errorText(failure) });
        }
      },
    };
  });
}

export type SettingsDialogStore = ReturnType<typeof createSettingsDialogStore>;
