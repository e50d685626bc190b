// The subscriptions dialog: a card in the page's column where the user follows channels and
// playlists, sees each one's last check and totals, switches one on or off, changes its quality
// or interval, checks it at once or stops following it. Every change goes to the program at
// once; there is no Save. The list follows "subscriptions-changed", so the program's own
// periodic checks show up while the dialog is open.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { QUALITIES, type Settings, type SubscriptionView } from "../bridge/records";
import { formatDate } from "../frame/format";
import { useLanguage } from "../texts/useLanguage";
import { Button } from "../ui/Button";
import { Choice, INPUT_CLASS } from "../ui/fields";
import { Panel } from "../ui/Panel";
import { QueueSelect } from "../ui/QueueSelect";
import {
  ADD,
  createSubscriptionsDialogStore,
  INTERVALS,
  type SubscriptionsDialogStore,
} from "./subscriptionsDialogStore";

function useChoices() {
  const { t } = useTranslation();
  const qualityName = (quality: string) => {
    if (quality === "best") return t("subs.best");
    if (quality === "audio") return t("subs.audio");
    if (quality === "mp3") return "MP3";
    return `${quality}p`;
  };
  return {
    qualities: QUALITIES.map((quality) => ({ value: quality as string, text: qualityName(quality) })),
    intervals: INTERVALS.map((hours) => ({ value: String(hours), text: t("subs.everyHours", { count: hours }) })),
  };
}

export function SubscriptionsDialog({ settings, onClose }: { settings: Settings; onClose: () => void }) {
  const { t } = useTranslation();
  const [store] = useState(createSubscriptionsDialogStore);
  useEffect(() => store.getState().open(), [store]);
  const list = useStore(store, (state) => state.list);
  const message = useStore(store, (state) => state.message);
  const error = useStore(store, (state) => state.error);

  return (
    <Panel title={t("subs.title")} actions={<Button onClick={onClose}>{t("batch.close")}</Button>}>
      <p className="mt-1 text-sm text-muted">{t("subs.intro")}</p>

      <AddForm store={store} settings={settings} />

      {message !== null && (
        <p role="status" className="mt-3 text-sm text-ok">
          {t(message.key, { title: message.title, count: message.count })}
        </p>
      )}
      {error !== null && (
        <p role="alert" className="mt-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}

      {list.length === 0 ? (
        <p className="mt-4 text-sm text-muted">{t("subs.none")}</p>
      ) : (
        <ul className="mt-4 flex flex-col gap-2">
          {list.map((subscription) => (
            <SubscriptionRow key={subscription.id} store={store} subscription={subscription} />
          ))}
        </ul>
      )}
    </Panel>
  );
}

function AddForm({ store, settings }: { store: SubscriptionsDialogStore; settings: Settings }) {
  const { t } = useTranslation();
  const { qualities, intervals } = useChoices();
  const form = useStore(store, (state) => state.form);
  const adding = useStore(store, (state) => state.busy === ADD);
  const { edit, follow } = store.getState();
  const canFollow = form.address.trim() !== "" && !adding;

  return (
    <form
      noValidate
      className="mt-3 flex flex-wrap items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (canFollow) void follow();
      }}
    >
      <input
        type="text"
        // Links read left to right; the placeholder is a sentence in the page's language.
        dir={form.address === "" ? undefined : "ltr"}
        spellCheck={false}
        autoComplete="off"
        value={form.address}
        onChange={(event) => edit({ address: event.target.value })}
        placeholder={t("subs.placeholder")}
        aria-label={t("subs.placeholder")}
        className={`min-w-60 flex-1 ${INPUT_CLASS}`}
      />
      <Choice
        aria-label={t("subs.quality")}
        value={form.quality}
        options={qualities}
        onChange={(quality) => edit({ quality })}
      />
      <Choice
        aria-label={t("subs.every")}
        value={String(form.everyHours)}
        options={intervals}
        onChange={(hours) => edit({ everyHours: Number(hours) })}
      />
      <QueueSelect
        aria-label={t("batch.queue")}
        queues={settings.queues}
        value={form.queue}
        onChange={(queue) => edit({ queue })}
      />
      <label className="flex items-center gap-1.5 text-sm">
        <input
          type="checkbox"
          checked={form.folder}
          onChange={(event) => edit({ folder: event.target.checked })}
          className="h-4 w-4 accent-accent"
        />
        {t("subs.folder")}
      </label>
      <Button type="submit" kind="primary" disabled={!canFollow}>
        {adding ? t("subs.reading") : t("subs.follow")}
      </Button>
    </form>
  );
}

function SubscriptionRow({ store, subscription }: { store: SubscriptionsDialogStore; subscription: SubscriptionView }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { qualities, intervals } = useChoices();
  const checking = useStore(store, (state) => state.busy === subscription.id);
  const { check, change, remove } = store.getState();
  const { title, url, lastCheck, lastFound, totalFound, error } = subscription;

  const checked =
    lastCheck !== 0 ? t("subs.lastCheck", { date: formatDate(lastCheck, language), count: lastFound }) : t("subs.never");
  const onRemove = () => {
    if (window.confirm(t("subs.removeConfirm", { title }))) void remove(subscription);
  };

  return (
    <li aria-label={title} className="flex flex-wrap items-center gap-x-3 gap-y-2 rounded-lg border border-border p-3">
      <input
        type="checkbox"
        aria-label={t("subs.enabled")}
        checked={subscription.enabled}
        onChange={(event) => void change(subscription, { enabled: event.target.checked })}
        className="h-4 w-4 shrink-0 accent-accent"
      />
      <div className="min-w-48 flex-1 basis-48">
        <p title={url} className="truncate font-semibold">
          <bdi>{title}</bdi>
        </p>
        <p className="text-xs text-muted">
          {checked} · {t("subs.total", { count: totalFound })}
        </p>
        {error !== null && (
          <p className="text-xs text-danger">
            <bdi>{error}</bdi>
          </p>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Choice
          aria-label={t("subs.quality")}
          value={subscription.quality}
          options={qualities}
          onChange={(quality) => void change(subscription, { quality })}
        />
        <Choice
          aria-label={t("subs.every")}
          value={String(subscription.everyHours)}
          options={intervals}
          onChange={(hours) => void change(subscription, { everyHours: Number(hours) })}
        />
        <Button disabled={checking} onClick={() => void check(subscription)}>
          {checking ? t("subs.checking") : t("subs.checkNow")}
        </Button>
        <Button kind="danger" onClick={onRemove}>
          {t("subs.remove")}
        </Button>
      </div>
    </li>
  );
}
