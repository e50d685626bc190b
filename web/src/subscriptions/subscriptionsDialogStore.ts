// The subscriptions dialog's state while it is open: the list as the program last sent it, the
// add form, the one busy mark and the message and error lines; with the actions its controls
// call. Every change goes to the program at once and the list is read again afterwards, so a row
// shows a value only once it is stored. The busy mark is "add" or the id of the subscription
// being checked; a new run replaces it and the end of any run clears it.

import { createStore } from "zustand/vanilla";
import { commands, events } from "../bridge/commands";
import { errorText } from "../bridge/index";
import type { SubscriptionView } from "../bridge/records";

export const INTERVALS = [1, 3, 6, 12, 24] as const;

export const ADD = "add";

// A success line, kept as its text key so it follows a change of language.
export interface Message {
  key: "subs.added" | "subs.found";
  title: string;
  count: number;
}

export interface NewSubscription {
  address: string;
  quality: string;
  everyHours: number;
  folder: boolean;
  queue: string;
}

// The values a row can change.
export type RowChange = Partial<Pick<SubscriptionView, "enabled" | "quality" | "everyHours">>;

export interface SubscriptionsDialogState {
  list: SubscriptionView[];
  form: NewSubscription;
  busy: string | null;
  message: Message | null;
  error: string | null;

  // Reads the list and follows "subscriptions-changed"; the returned function stops both.
  open(): () => void;
  edit(change: Partial<NewSubscription>): void;
  follow(): Promise<void>;
  check(subscription: SubscriptionView): Promise<void>;
  change(subscription: SubscriptionView, change: RowChange): Promise<void>;
  remove(subscription: SubscriptionView): Promise<void>;
}

export function createSubscriptionsDialogStore() {
  return createStore<SubscriptionsDialogState>()((set, get) => {
    let live = true;
    // A failed read keeps the list as it was; a reply after closing is dropped.
    const reload = () =>
      commands.subscriptionsList().then(
        (list) => live && set({ list }),
        () => {},
      );

    // Busy runs: the mark set and both lines cleared, the run, its error shown, the mark cleared
    // and the list read again.
    const run = async (mark: string, work: () => Promise<Message>) => {
      set({ busy: mark, message: null, error: null });
      try {
        const message = await work();
        if (live) set({ message });
      } catch (failure) {
        if (live) set({ error: errorText(failure), message: null });
      }
      if (live) set({ busy: null });
      await reload();
    };

    return {
      list: [],
      form: { address: "", quality: "best", everyHours: 6, folder: true, queue: "main" },
      busy: null,
      message: null,
      error: null,

      open() {
        live = true;
        void reload();
        const unlisten = events.onSubscriptionsChanged(() => void reload());
        return () => {
          live = false;
          unlisten();
        };
      },

      edit: (change) => set({ form: { ...get().form, ...change } }),

      follow() {
        const { address, quality, everyHours, folder, queue } = get().form;
        const url = address.trim();
        if (url === "" || get().busy === ADD) return Promise.resolve();
        return run(ADD, async () => {
          const added = await commands.subscriptionAdd({ url, quality, everyHours, folder, queue });
          if (live) get().edit({ address: "" });
          return { key: "subs.added", title: added.title, count: added.known };
        });
      },

      check: (subscription) =>
        run(subscription.id, async () => {
          const count = await commands.subscriptionCheck(subscription.id);
          return { key: "subs.found", title: subscription.title, count };
        }),

      async change(subscription, change) {
        const { id, enabled, quality, everyHours, folder } = { ...subscription, ...change };
        try {
          await commands.subscriptionUpdate(id, enabled, quality, everyHours, folder);
        } catch {
          return;
        }
        await reload();
      },

      async remove(subscription) {
        try {
          await commands.subscriptionRemove(subscription.id);
        } catch {
          return;
        }
        await reload();
      },
    };
  });
}

export type SubscriptionsDialogStore = ReturnType<typeof createSubscriptionsDialogStore>;
