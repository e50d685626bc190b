// The Network tab: the proxy (with its password, which goes to the system keyring and is never
// loaded back) and the User-Agent.

import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { Proxy, Settings } from "../bridge/records";
import { Choice, INPUT_CLASS, NumberField } from "../ui/fields";
import { Row } from "./Row";
import type { SettingsDialogStore } from "./settingsDialogStore";

const MODES: Proxy["mode"][] = ["system", "none", "http", "socks5"];

export function NetworkTab({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const password = useStore(store, (state) => state.password);
  const stored = useStore(store, (state) => state.passwordStored);
  const { edit, setPassword } = store.getState();
  const setProxy = (change: Partial<Proxy>) => edit((current) => ({ ...current, proxy: { ...current.proxy, ...change } }));
  const proxy = working.proxy;
  const ownProxy = proxy.mode === "http" || proxy.mode === "socks5";

  return (
    <div className="flex flex-col gap-4">
      <Row label={t("network.proxy")}>
        {(id) => (
          <Choice
            id={id}
            value={proxy.mode}
            options={MODES.map((mode) => ({ value: mode, text: t(`network.mode.${mode}`) }))}
            onChange={(mode) => setProxy({ mode })}
          />
        )}
      </Row>
      {ownProxy && (
        <>
          <Row label={t("network.host")}>
            {(id) => (
              <input
                id={id}
                dir="ltr"
                spellCheck={false}
                value={proxy.host}
                onChange={(e) => setProxy({ host: e.target.value })}
                className={`w-64 ${INPUT_CLASS}`}
              />
            )}
          </Row>
          <Row label={t("network.port")}>
            {(id) => <NumberField id={id} value={proxy.port} min={0} max={65535} onChange={(port) => setProxy({ port })} />}
          </Row>
          <Row label={t("network.user")}>
            {(id) => (
              <input
                id={id}
                dir="ltr"
                spellCheck={false}
                autoComplete="off"
                value={proxy.user}
                onChange={(e) => setProxy({ user: e.target.value })}
                className={`w-64 ${INPUT_CLASS}`}
              />
            )}
          </Row>
          <Row label={t("network.password")} hint={t("network.passwordHint")}>
            {(id) => (
              <input
                id={id}
                type="password"
                autoComplete="new-password"
                placeholder={stored ? t("network.passwordSaved") : ""}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                className={`w-64 ${INPUT_CLASS}`}
              />
            )}
          </Row>
        </>
      )}
      <div className="border-t border-border pt-4">
        <Row label={t("network.userAgent")} hint={t("network.userAgentHint")}>
          {(id) => (
            <input
              id={id}
              // Left to right once typed; while empty its placeholder is a sentence of the page.
              dir={working.userAgent === "" ? undefined : "ltr"}
              spellCheck={false}
              placeholder={t("network.userAgentDefault")}
              value={working.userAgent}
              onChange={(e) => edit((current) => ({ ...current, userAgent: e.target.value }))}
              className={`w-full font-mono text-xs placeholder:font-sans ${INPUT_CLASS}`}
            />
          )}
        </Row>
      </div>
    </div>
  );
}
