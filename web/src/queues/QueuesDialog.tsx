// The queues dialog: a card in the page's column listing the download queues with their
// waiting counts and run state, their daily schedules and what happens when each is done.
// Start and Stop act at once; names, schedules, when-done actions, added and removed queues are
// saved together with Save, which sends the frame's settings as they are then.

import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { Queue, Settings, WhenDoneAction } from "../bridge/records";
import { useDownloadStore, type Items } from "../frame/downloadStore";
import { inTab } from "../table/filter";
import { useLanguage } from "../texts/useLanguage";
import { Button, RemoveButton } from "../ui/Button";
import { Choice, INPUT_CLASS, TimeField } from "../ui/fields";
import { Panel } from "../ui/Panel";
import { createQueuesDialogStore, type QueuesDialogStore } from "./queuesDialogStore";
import { weekdayNames } from "./weekdays";

const MAIN_QUEUE = "main";
const ACTIONS: WhenDoneAction[] = ["nothing", "closeApp", "sleep", "shutDown"];

// Downloads that wait in the queue: queued, or paused there.
export function waitingIn(items: Items, queue: string): number {
  let count = 0;
  for (const info of Object.values(items)) {
    if (info.queue === queue && inTab("waiting", info.state)) count += 1;
  }
  return count;
}

export function QueuesDialog({
  settings,
  onSaved,
  onClose,
}: {
  settings: Settings;
  onSaved: (applied: Settings) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [store] = useState(() => createQueuesDialogStore(settings.queues));
  useEffect(() => store.getState().open(), [store]);
  const queues = useStore(store, (state) => state.queues);
  const error = useStore(store, (state) => state.error);
  const saving = useStore(store, (state) => state.saving);
  const { add, save } = store.getState();

  const onSave = async () => {
    const applied = await save(settings);
    if (applied !== null) {
      onSaved(applied);
      onClose();
    }
  };

  return (
    <Panel
      large
      title={t("queues.title")}
      actions={
        <Button kind="link" onClick={() => add(t("queues.newName"), Date.now())}>
          + {t("queues.add")}
        </Button>
      }
    >

      <ul className="mt-3 flex flex-col gap-3">
        {queues.map((queue, index) => (
          <QueueEntry key={queue.id} store={store} queue={queue} index={index} />
        ))}
      </ul>

      <p className="mt-4 text-xs text-muted">{t("queues.hint")}</p>
      {error !== null && (
        <p role="alert" className="mt-3 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
      <div className="mt-4 flex flex-wrap justify-end gap-2 border-t border-border pt-4">
        <Button onClick={onClose}>{t("settings.cancel")}</Button>
        <Button kind="primary" disabled={saving} onClick={() => void onSave()}>
          {t("settings.save")}
        </Button>
      </div>
    </Panel>
  );
}

function QueueEntry({ store, queue, index }: { store: QueuesDialogStore; queue: Queue; index: number }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const waiting = useDownloadStore((state) => waitingIn(state.items, queue.id));
  const running = useStore(store, (state) => state.running.includes(queue.id));
  const { rename, remove, setSchedule, toggleDay, setWhenDone, startOrStop } = store.getState();
  const short = weekdayNames(language, "short");
  const long = weekdayNames(language, "long");
  const { schedule } = queue;
  const id = useId();

  return (
    <li aria-label={queue.name} className="flex flex-col gap-2.5 rounded-lg border border-border p-3">
      <div className="flex flex-wrap items-center gap-x-3 gap-y-2">
        <input
          aria-label={t("queues.name")}
          value={queue.name}
          onChange={(e) => rename(index, e.target.value)}
          className={`w-56 font-medium ${INPUT_CLASS}`}
        />
        <span className="text-sm text-muted">{t("queues.waiting", { count: waiting })}</span>
        <span className={`text-sm font-medium ${running ? "text-ok" : "text-muted"}`}>
          {running ? t("queues.running") : t("queues.stopped")}
        </span>
        <Button className="ms-auto" onClick={() => void startOrStop(queue.id)}>
          {running ? t("queues.stop") : t("queues.start")}
        </Button>
        <RemoveButton label={queue.id === MAIN_QUEUE ? null : t("queues.remove")} onClick={() => remove(index)} />
      </div>

      <div className="flex flex-wrap items-center gap-x-2 gap-y-2 text-sm">
        <span className="font-medium">{t("queues.schedule")}</span>
        <label className="flex items-center gap-1.5">
          {t("queues.startAt")}
          <TimeField value={schedule.start} unreadable={null} onChange={(start) => setSchedule(index, { start })} />
        </label>
        <label className="flex items-center gap-1.5">
          {t("queues.stopAt")}
          <TimeField value={schedule.stop} unreadable={null} onChange={(stop) => setSchedule(index, { stop })} />
        </label>
        <div role="group" aria-label={t("queues.days")} className="flex flex-wrap gap-1">
          {short.map((name, day) => {
            const on = schedule.days.includes(day);
            return (
              <button
                key={day}
                type="button"
                aria-pressed={on}
                title={long[day]}
                onClick={() => toggleDay(index, day)}
                className="min-w-10 rounded-md border border-border bg-surface px-1.5 py-1 text-xs hover:bg-surface-2 aria-pressed:border-accent aria-pressed:bg-accent aria-pressed:text-accent-fg"
              >
                {name}
              </button>
            );
          })}
        </div>
        {schedule.days.length === 0 && <span className="text-muted">{t("queues.everyDay")}</span>}
      </div>

      <div className="flex flex-wrap items-center gap-2 text-sm">
        <label htmlFor={`${id}-done`} className="font-medium">
          {t("queues.whenDone")}
        </label>
        <Choice
          id={`${id}-done`}
          value={queue.whenDone}
          options={ACTIONS.map((action) => ({ value: action, text: t(`queues.done.${action}`) }))}
          onChange={(action) => setWhenDone(index, action)}
        />
      </div>
    </li>
  );
}
