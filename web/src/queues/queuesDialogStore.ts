// The queues dialog's state while it is open: the working list of queues (a copy of the
// frame's settings at opening), which queues run, and the error line; with the actions its
// controls call. Starting and stopping act at once; every other edit waits for Save.

import { createStore } from "zustand/vanilla";
import { commands } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { Queue, Schedule, Settings, WhenDoneAction } from "../bridge/records";

export interface QueuesDialogState {
  queues: Queue[];
  running: string[];
  // Once set it stays until the dialog closes.
  error: string | null;
  saving: boolean;

  // Asks which queues run; the returned function makes a later reply count for nothing.
  open(): () => void;
  add(name: string, nowMs: number): void;
  rename(index: number, name: string): void;
  remove(index: number): void;
  setSchedule(index: number, change: Partial<Schedule>): void;
  toggleDay(index: number, day: number): void;
  setWhenDone(index: number, action: WhenDoneAction): void;
  startOrStop(id: string): Promise<void>;
  // Sends `current` (the frame's settings now) with the working list; the applied record, or
  // null when the save failed.
  save(current: Settings): Promise<Settings | null>;
}

export function createQueuesDialogStore(queues: Queue[]) {
  return createStore<QueuesDialogState>()((set, get) => {
    const fail = (failure: unknown) => set({ error: errorText(failure) });
    const refreshRunning = () => commands.runningQueues().then((running) => set({ running }));
    const change = (index: number, update: (queue: Queue) => Queue) =>
      set({ queues: get().queues.map((queue, i) => (i === index ? update(queue) : queue)) });

    return {
      queues,
      running: [],
      error: null,
      saving: false,

      open() {
        let live = true;
        commands.runningQueues().then(
          (running) => live && set({ running }),
          () => {},
        );
        return () => {
          live = false;
        };
      },

      add(name, nowMs) {
        // Two queues added within one millisecond still get ids of their own.
        let stamp = nowMs;
        while (get().queues.some((queue) => queue.id === `q${stamp}`)) stamp += 1;
        const queue: Queue = { id: `q${stamp}`, name, schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" };
        set({ queues: [...get().queues, queue] });
      },

      rename: (index, name) => change(index, (queue) => ({ ...queue, name })),

      remove: (index) => set({ queues: get().queues.filter((_, i) => i !== index) }),

      setSchedule: (index, update) => change(index, (queue) => ({ ...queue, schedule: { ...queue.schedule, ...update } })),

      // A day pressed again leaves the list; another one joins at its end (the program sorts).
      toggleDay: (index, day) =>
        change(index, (queue) => {
          const days = queue.schedule.days;
          return { ...queue, schedule: { ...queue.schedule, days: days.includes(day) ? days.filter((d) => d !== day) : [...days, day] } };
        }),

      setWhenDone: (index, whenDone) => change(index, (queue) => ({ ...queue, whenDone })),

      async startOrStop(id) {
        try {
          await (get().running.includes(id) ? commands.stopQueue(id) : commands.startQueue(id));
        } catch (failure) {
          fail(failure);
          return;
        }
        await refreshRunning().catch(() => {});
      },

      async save(current) {
        if (get().saving) return null;
        set({ saving: true });
        try {
          const applied = await commands.setSettings({ ...current, queues: get().queues });
          set({ queues: applied.queues });
          return applied;
        } catch (failure) {
          fail(failure);
          return null;
        } finally {
          set({ saving: false });
        }
      },
    };
  });
}

export type QueuesDialogStore = ReturnType<typeof createQueuesDialogStore>;
