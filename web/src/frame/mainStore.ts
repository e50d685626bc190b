// What the main window shows around the downloads: which dialogs are open, the report and
// update dialogs' subjects, and the footer's tool versions. It lives in the frame because the
// dialogs read it too (the settings name the virus scanner the program found).

import { create } from "zustand";
import type { AppUpdateInfo, ToolVersions } from "../bridge/records";

// In the order the column shows them.
export const DIALOG_IDS = ["extension", "queues", "batch", "subs", "grab", "about", "settings"] as const;
export type DialogId = (typeof DIALOG_IDS)[number];

// These edit or offer the user's queues, so they open only once the settings are loaded.
export const NEEDS_SETTINGS: ReadonlySet<DialogId> = new Set(["queues", "batch", "subs", "grab"]);

export interface MainStore {
  open: Record<DialogId, boolean>;
  reportKind: "crash" | "problem" | null;
  updateOffer: AppUpdateInfo | null;
  tools: ToolVersions | null;
  toggleDialog(id: DialogId, settingsLoaded: boolean): void;
  openDialog(id: DialogId): void;
  closeDialog(id: DialogId): void;
  openReport(kind: "crash" | "problem"): void;
  offerUpdate(update: AppUpdateInfo): void;
  setTools(tools: ToolVersions): void;
}

const allClosed = Object.fromEntries(DIALOG_IDS.map((id) => [id, false])) as Record<DialogId, boolean>;

export const useMainStore = create<MainStore>()((set) => ({
  open: allClosed,
  reportKind: null,
  updateOffer: null,
  tools: null,
  toggleDialog: (id, settingsLoaded) =>
    set((state) => {
      if (!state.open[id] && NEEDS_SETTINGS.has(id) && !settingsLoaded) return {};
      return { open: { ...state.open, [id]: !state.open[id] } };
    }),
  openDialog: (id) => set((state) => ({ open: { ...state.open, [id]: true } })),
  closeDialog: (id) => set((state) => ({ open: { ...state.open, [id]: false } })),
  openReport: (reportKind) => set({ reportKind }),
  offerUpdate: (updateOffer) => set({ updateOffer }),
  setTools: (tools) => set({ tools }),
}));
