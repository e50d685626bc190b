// The frame's copy of the user's settings and the page's save-to folder. The copy is replaced
// whole by every reply that carries the settings as the program applied them.

import { create } from "zustand";
import type { Settings } from "../bridge/records";

export interface FrameStore {
  settings: Settings | null;
  saveDir: string;
  setSettings(settings: Settings): void;
  setSaveDir(dir: string): void;
}

export const useFrameStore = create<FrameStore>()((set) => ({
  settings: null,
  saveDir: "",
  setSettings: (settings) => set({ settings }),
  setSaveDir: (saveDir) => set({ saveDir }),
}));
