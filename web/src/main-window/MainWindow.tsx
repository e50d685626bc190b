// The main window's one screen: header, when-done banner, dialogs, URL bar, login prompt,
// probe card and the downloads; the footer below. It starts the page when first shown.

import { Fragment, useEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AddLinksDialog } from "../add-links/AddLinksDialog";
import { AboutDialog } from "../dialogs/AboutDialog";
import { ExtensionDialog } from "../dialogs/ExtensionDialog";
import { ReportDialog } from "../dialogs/ReportDialog";
import { UpdateDialog } from "../dialogs/UpdateDialog";
import { useDownloadStore } from "../frame/downloadStore";
import { DIALOG_IDS, useMainStore, type DialogId } from "../frame/mainStore";
import { probeLink, useProbeStore } from "../frame/probeStore";
import { useFrameEffects } from "../frame/useFrameEffects";
import { useFrameStore } from "../frame/frameStore";
import { SiteGrabberDialog } from "../site-grabber/SiteGrabberDialog";
import type { Settings } from "../bridge/records";
import { QueuesDialog } from "../queues/QueuesDialog";
import { SettingsDialog } from "../settings/SettingsDialog";
import { SubscriptionsDialog } from "../subscriptions/SubscriptionsDialog";
import { createIncremental } from "../table/incremental";
import { defaultOrder } from "../table/order";
import { DownloadsTable } from "../table/DownloadsTable";
import { LoginPrompt } from "../ui/LoginPrompt";
import { DropOverlay } from "./DropOverlay";
import { Footer } from "./Footer";
import { FormatChooser } from "./FormatChooser";
import { Header } from "./Header";
import { ListPicker } from "./ListPicker";
import { adoptPageStart } from "./startPage";
import { UrlBar } from "./UrlBar";
import { WhenDoneBanner } from "./WhenDoneBanner";

export function MainWindow() {
  const { t } = useTranslation();
  useFrameEffects();
  useEffect(() => adoptPageStart(), []);

  const settings = useFrameStore((state) => state.settings);
  const items = useDownloadStore((state) => state.items);
  const version = useDownloadStore((state) => state.version);
  const changedSince = useDownloadStore((state) => state.changedSince);
  const snapshot = { items, version, changedSince };
  const order = useRef(createIncremental<number[]>());
  // The default list order changes only with a state or a queue position.
  const orderIds = order.current(
    snapshot,
    [],
    (a, b) => a.state !== b.state || a.queuePos !== b.queuePos,
    () => defaultOrder(Object.values(items)).map((info) => info.id),
  );

  return (
    <div className="flex h-full flex-col">
      <main className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-[72rem] flex-col gap-4 px-4 py-5">
          <Header />
          <WhenDoneBanner />
          {/* The dialogs take their places here, in the order of DIALOG_IDS. */}
          <Dialogs settings={settings} />
          <UrlBar />
          <PendingLogin />
          <ProbeCard />
          <div>
            <h2 className="mb-2 text-lg font-semibold">{t("list.title")}</h2>
            <DownloadsTable snapshot={snapshot} orderIds={orderIds} settings={settings} />
          </div>
        </div>
      </main>
      <Footer />
      <DropOverlay />
      <Modals settings={settings} />
    </div>
  );
}

function Dialogs({ settings }: { settings: Settings | null }) {
  const open = useMainStore((state) => state.open);
  const close = useMainStore((state) => state.closeDialog);
  const setSettings = useFrameStore((state) => state.setSettings);
  const main = useMainStore.getState();
  // Each dialog's card; null where it waits for the settings.
  const cards: Record<DialogId, () => ReactNode> = {
    extension: () => <ExtensionDialog onClose={() => close("extension")} />,
    queues: () =>
      settings && <QueuesDialog settings={settings} onSaved={setSettings} onClose={() => close("queues")} />,
    batch: () => settings && <AddLinksDialog settings={settings} onClose={() => close("batch")} />,
    subs: () => settings && <SubscriptionsDialog settings={settings} onClose={() => close("subs")} />,
    grab: () => settings && <SiteGrabberDialog settings={settings} onClose={() => close("grab")} />,
    about: () => (
      <AboutDialog onUpdate={main.offerUpdate} onReport={() => main.openReport("problem")} onClose={() => close("about")} />
    ),
    settings: () => (
      <SettingsDialog
        onApplied={setSettings}
        onClose={(applied) => {
          if (applied !== undefined) setSettings(applied);
          close("settings");
        }}
      />
    ),
  };
  return (
    <>
      {DIALOG_IDS.filter((id) => open[id]).map((id) => (
        <Fragment key={id}>{cards[id]()}</Fragment>
      ))}
    </>
  );
}

// The update and report windows over the page, each open while the frame holds its subject.
function Modals({ settings }: { settings: Settings | null }) {
  const update = useMainStore((state) => state.updateOffer);
  const reportKind = useMainStore((state) => state.reportKind);
  const setSettings = useFrameStore((state) => state.setSettings);
  return (
    <>
      {update !== null && (
        <UpdateDialog
          update={update}
          settings={settings}
          onSettings={setSettings}
          onClose={() => useMainStore.setState({ updateOffer: null })}
        />
      )}
      {reportKind !== null && <ReportDialog key={reportKind} kind={reportKind} onClose={() => useMainStore.setState({ reportKind: null })} />}
    </>
  );
}

function PendingLogin() {
  const login = useProbeStore((state) => state.login);
  if (login === null) return null;
  return <LoginPrompt key={login.host} host={login.host} onSaved={() => void probeLink(login.url, login.item)} />;
}

function ProbeCard() {
  const reply = useProbeStore((state) => state.reply);
  const close = useProbeStore((state) => state.closeCard);
  if (reply === null) return null;
  return reply.entries.length > 0 ? (
    <ListPicker key={reply.probeId} reply={reply} onClose={close} />
  ) : (
    <FormatChooser key={reply.probeId} reply={reply} onClose={close} />
  );
}

