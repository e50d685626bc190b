// The frame's copy of the user's settings and the page's save-to folder. The copy is replaced
// whole by every reply that carries the settings as the program applied them.

import { create } from "zustand";
import { commands } from "../bridge/commands";
import type { Settings } from "../bridge/records";

export interface FrameStore {
  settings: Settings | null;
  saveDir: string;
  setSettings(settings: Settings): void;
  setSaveDir(dir: string): void;
}

export const useFrameStore = create<FrameStore>()((set, get) => ({
  settings: null,
  saveDir: "",
  // A new default download folder (a save, an import) becomes the save-to folder, so the format
  // chooser shows the folder the program will use; one that is unset again falls back to the
  // program's default folder.
  setSettings: (settings) => {
    const before = get().settings;
    set({ settings });
    if (before === null || settings.downloadDir === before.downloadDir) return;
    if (settings.downloadDir !== null) set({ saveDir: settings.downloadDir });
    else {
      // A folder chosen or set while the answer was on its way is kept.
      const asked = get().saveDir;
      void commands.defaultDir().then(
        (dir) => {
          if (get().saveDir === asked && get().settings?.downloadDir === null) set({ saveDir: dir });
        },
        () => {},
      );
    }
  },
  setSaveDir: (saveDir) => set({ saveDir }),
}));
