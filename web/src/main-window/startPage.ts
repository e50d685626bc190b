// What the page starts when the application view is first shown, all at once and each on its
// own: the download list and its events, the browser-extension and crash-report checks, the
// update offers, the tool versions, the settings, and the links waiting to be opened.
// Returns the teardown, which ends every subscription made here and ignores late replies.
//
// The page's boot begins it before the first render (startPageEarly), so that the program
// works on the calls while the view is drawn; the view's mount then takes that start over
// (adoptPageStart) instead of beginning another.

import { commands, events } from "../bridge/commands";
import { eventsReady } from "../bridge/index";
import { useDownloadStore } from "../frame/downloadStore";
import { useFrameStore } from "../frame/frameStore";
import { useMainStore } from "../frame/mainStore";
import { probeLink } from "../frame/probeStore";

const NO_TOOLS = { ytDlp: null, ffmpeg: null, deno: null };

export function startPage(): () => void {
  let live = true;
  const stops: (() => void)[] = [];
  const keep = (stop: () => void) => (live ? stops.push(stop) : stop());
  const main = useMainStore.getState();
  const frame = useFrameStore.getState();

  void useDownloadStore.getState().connect().then(keep);

  commands.extensionInfo().then(
    (info) => live && info.connected === false && main.openDialog("extension"),
    () => {},
  );

  keep(events.onAppUpdate((update) => useMainStore.getState().offerUpdate(update)));

  commands.reportPending().then(
    (crash) => live && crash !== null && main.openReport("crash"),
    () => {},
  );

  commands.toolVersions().then(
    (tools) => live && main.setTools(tools),
    () => live && main.setTools(NO_TOOLS),
  );

  commands.getSettings().then(
    async (settings) => {
      if (!live) return;
      frame.setSettings(settings);
      const dir = settings.downloadDir ?? (await commands.defaultDir().catch(() => ""));
      if (live) frame.setSaveDir(dir);
    },
    () => {},
  );

  const openWaitingLinks = () =>
    commands.takeOpenUrls().then(
      (urls) => {
        const last = urls.at(-1);
        if (live && last !== undefined) void probeLink(last);
      },
      () => {},
    );
  // Listening before the first take, once events can arrive: a link handed over while the page
  // starts is either taken then or announced after.
  keep(events.onOpenUrl(() => void openWaitingLinks()));
  void eventsReady.then(() => {
    if (live) void openWaitingLinks();
  });

  return () => {
    live = false;
    stops.splice(0).forEach((stop) => stop());
  };
}

let early: (() => void) | null = null;

export function startPageEarly(): void {
  early ??= startPage();
}

// The start begun early, else a new one; its teardown either way.
export function adoptPageStart(): () => void {
  const stop = early ?? startPage();
  early = null;
  return stop;
}
