// A site asks for a login: user name, password and whether to keep it in the system keyring.
// Continue saves the login for the host; what then happens (probe again, resume) is the
// caller's. There is no cancel: the next probe takes the prompt away.

import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import { Button } from "./Button";
import { INPUT_CLASS } from "./fields";

export function LoginPrompt({ host, onSaved }: { host: string; onSaved: () => void }) {
  const { t } = useTranslation();
  const [user, setUser] = useState("");
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const id = useId();

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await commands.saveLogin(host, user, password, remember);
      onSaved();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      aria-labelledby={`${id}-title`}
      className="rounded-lg border border-border bg-surface p-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (user !== "" && !saving) void save();
      }}
    >
      <h2 id={`${id}-title`} className="mb-3 font-semibold">
        {t("login.title", { host })}
      </h2>
      <div className="flex flex-wrap items-end gap-3">
        <label className="flex flex-col gap-1 text-xs text-muted">
          {t("login.user")}
          <input
            value={user}
            onChange={(event) => setUser(event.target.value)}
            autoComplete="username"
            spellCheck={false}
            className={`w-56 ${INPUT_CLASS}`}
          />
        </label>
        <label className="flex flex-col gap-1 text-xs text-muted">
          {t("login.password")}
          <input
            type="password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            autoComplete="current-password"
            className={`w-56 ${INPUT_CLASS}`}
          />
        </label>
        <Button type="submit" kind="primary" disabled={user === "" || saving}>
          {t("login.continue")}
        </Button>
      </div>
      <label className="mt-3 flex items-center gap-2 text-sm">
        <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
        {t("login.remember")}
      </label>
      {error !== null && (
        <p role="alert" className="mt-2 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
    </form>
  );
}
