// The download store: the last DownloadInfo the program sent for each download. The page never
// edits a record; it only replaces it with what the program sent later.
//
// Events arrive in the order the program made its changes, command replies on a path of their
// own. So a record that comes with a reply (the list at start-up, a started download) is taken
// only when no event about that download has arrived since the call was sent: such an event is
// at least as new as the reply, and a download removed meanwhile must not come back.

import { create } from "zustand";
import { commands, events } from "../bridge/commands";
import { eventsReady } from "../bridge/index";
import type { DownloadInfo } from "../bridge/records";

export type Items = Readonly<Record<number, DownloadInfo>>;

export interface DownloadStore {
  items: Items;
  // From the events: always taken.
  upsert(info: DownloadInfo): void;
  drop(id: number): void;
  // Before a call whose reply carries records: the point the reply is judged against.
  mark(): number;
  // From a reply: taken unless an event about the same download came after `since`.
  upsertReply(records: readonly DownloadInfo[], since: number): void;
  // Subscribes to both events, then loads the list; resolves to the unsubscribe.
  connect(): Promise<() => void>;
}

function isRecord(value: unknown): value is DownloadInfo {
  return typeof value === "object" && value !== null && typeof (value as DownloadInfo).id === "number";
}

export function createDownloadStore() {
  let seq = 0;
  // Download id -> the number of the last event about it (updates and removals alike).
  const lastEvent = new Map<number, number>();

  return create<DownloadStore>()((set, get) => ({
    items: {},

    upsert(info) {
      if (!isRecord(info)) {
        console.error("A download update without a download id was dropped.");
        return;
      }
      lastEvent.set(info.id, ++seq);
      set((state) => ({ items: { ...state.items, [info.id]: info } }));
    },

    drop(id) {
      lastEvent.set(id, ++seq);
      if (!(id in get().items)) return;
      set((state) => {
        const items = { ...state.items };
        delete items[id];
        return { items };
      });
    },

    mark() {
      return seq;
    },

    upsertReply(records, since) {
      const fresh = records.filter((info) => isRecord(info) && (lastEvent.get(info.id) ?? 0) <= since);
      if (fresh.length === 0) return;
      set((state) => {
        const items: Record<number, DownloadInfo> = { ...state.items };
        for (const info of fresh) items[info.id] = info;
        return { items };
      });
    },

    async connect() {
      const stops = [events.onUpdate(get().upsert), events.onRemoved(get().drop)];
      const stop = () => stops.forEach((unlisten) => unlisten());
      await eventsReady;
      const since = get().mark();
      try {
        get().upsertReply(await commands.list(), since);
      } catch {
        // the store keeps whatever the events bring
      }
      return stop;
    },
  }));
}

export const useDownloadStore = createDownloadStore();
