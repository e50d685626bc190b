// A default Settings record for tests, changed by `fields`.

import type { Settings } from "../bridge/records";

export function defaultSettings(fields: Partial<Settings> = {}): Settings {
  return {
    connections: 8,
    maxConcurrent: 3,
    downloadDir: "/home/u/Downloads",
    catch: { enabled: true, extensions: [], minSize: 0, skipSites: [] },
    catchAsk: true,
    doubleClick: "open",
    categories: [
      { id: "video", name: "Video", extensions: ["mp4", "mkv"], folder: "/home/u/Videos" },
      { id: "other", name: "Other", extensions: [], folder: null },
    ],
    queues: [{ id: "main", name: "Main queue", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" }],
    speed: { limitKbps: 0, profile: null, hourlyCapMb: 0 },
    clipboard: true,
    proxy: { mode: "system", host: "", port: 0, user: "" },
    userAgent: "",
    nameTemplate: "{title} ({quality})",
    ytdlpAutoUpdate: true,
    defenderScan: false,
    closeToTray: true,
    startWithWindows: false,
    notify: true,
    theme: "system",
    language: "system",
    autoUpdate: false,
    skipVersion: "",
    ...fields,
  };
}
