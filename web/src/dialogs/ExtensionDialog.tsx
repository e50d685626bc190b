// The browser-extension dialog: a card that guides the user to add the extension, from the
// browsers' stores when store links are known, else by loading the folder beside the program
// on the browser's extensions page; it turns into a single line once an extension connects.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands, events } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { ExtensionInfo } from "../bridge/records";
import { Button, Spinner } from "../ui/Button";
import { Panel } from "../ui/Panel";

const STORES = [
  { key: "chrome", name: "Chrome Web Store" },
  { key: "edge", name: "Microsoft Edge Add-ons" },
  { key: "firefox", name: "Firefox Add-ons" },
] as const;

const BROWSERS: Record<string, string> = { edge: "Microsoft Edge", chrome: "Google Chrome" };

const COPIED_MS = 1500;
// The waiting spinner turns for about five seconds, then stands still: the card is shown at
// every start until an extension connects, which may be never.
const WAITING_TURNS = 6;

export function ExtensionDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [info, setInfo] = useState<ExtensionInfo | null>(null);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    commands.extensionInfo().then(
      (answer) => live && setInfo(answer),
      (failure) => live && setError(errorText(failure)),
    );
    const unlisten = events.onExtensionConnected(() => setInfo((current) => current && { ...current, connected: true }));
    return () => {
      live = false;
      unlisten();
    };
  }, []);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  if (info === null) return null;

  const run = (action: () => Promise<unknown>) => {
    setError(null);
    action().catch((failure: unknown) => setError(errorText(failure)));
  };

  if (info.connected) {
    return (
      <section aria-label={t("settings.extension")} className="flex flex-wrap items-center gap-3 rounded-xl border border-border bg-surface p-4">
        <p className="flex-1 font-medium text-ok">✓ {t("ext.connected")}</p>
        <Button onClick={onClose}>{t("ext.done")}</Button>
      </section>
    );
  }

  const stores = STORES.filter(({ key }) => (info.stores[key] ?? "") !== "");
  return (
    <Panel
      title={t("ext.title")}
      actions={
        <Button kind="link" onClick={onClose}>
          {t("ext.later")}
        </Button>
      }
    >
      {stores.length > 0 ? (
        <>
          <p className="mt-2 text-sm">{t("ext.storeIntro")}</p>
          <div className="mt-3 flex flex-wrap gap-2">
            {stores.map(({ key, name }) => (
              <Button key={key} kind="primary" onClick={() => run(() => commands.openUrl(info.stores[key] ?? ""))}>
                {t("ext.getFrom", { store: name })}
              </Button>
            ))}
          </div>
        </>
      ) : (
        <>
          <p className="mt-2 text-sm">{t("ext.intro")}</p>
          <ol className="mt-3 flex list-decimal flex-col gap-3 ps-5 text-sm">
            <li>
              {t("ext.step1")}
              <div className="mt-1.5 flex flex-wrap gap-2">
                {info.browsers.length === 0 ? (
                  <span className="text-muted">{t("ext.noBrowser")}</span>
                ) : (
                  info.browsers.map((browser) => (
                    <Button key={browser} onClick={() => run(() => commands.openExtensionsPage(browser))}>
                      {t("ext.open", { browser: BROWSERS[browser] ?? browser })}
                    </Button>
                  ))
                )}
              </div>
            </li>
            <li>{t("ext.step2")}</li>
            <li>
              {t("ext.step3")}
              {info.folder !== null ? (
                <div className="mt-1.5 flex flex-wrap items-center gap-2">
                  <code dir="ltr" className="min-w-0 flex-1 rounded-md bg-surface-2 px-2 py-1.5 font-mono text-xs break-all">
                    {info.folder}
                  </code>
                  <Button
                    onClick={() => {
                      const folder = info.folder ?? "";
                      void navigator.clipboard?.writeText(folder).catch(() => {});
                      setCopied(true);
                    }}
                  >
                    {t(copied ? "ext.copied" : "ext.copy")}
                  </Button>
                  <Button onClick={() => run(() => commands.openExtensionFolder())}>{t("ext.showFolder")}</Button>
                </div>
              ) : (
                <p className="mt-1.5 text-danger">{t("ext.noFolder")}</p>
              )}
            </li>
          </ol>
        </>
      )}
      <p className="mt-4 flex items-center gap-2 text-sm text-muted">
        <Spinner turns={WAITING_TURNS} />
        {t("ext.waiting")}
      </p>
      {error !== null && (
        <p role="alert" className="mt-2 text-sm text-danger">
          {error}
        </p>
      )}
    </Panel>
  );
}
