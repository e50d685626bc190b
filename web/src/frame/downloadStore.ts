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
  // Counts every change of `items`, so views can ask what changed since they last looked.
  version: number;
  // The ids whose records were replaced after `version`; null when a download came or went
  // since then, or when that is too long ago to tell.
  changedSince(version: number): readonly number[] | null;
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

// How many changes back changedSince() can tell.
const CHANGE_LOG_SIZE = 256;

export function createDownloadStore() {
  let seq = 0;
  // Download id -> the number of the last event about it (updates and removals alike).
  const lastEvent = new Map<number, number>();
  // The newest changes: for each version, the ids it replaced, or null when ids came or went.
  const changeLog: { version: number; ids: number[] | null }[] = [];

  return create<DownloadStore>()((set, get) => {
    const commit = (items: Items, ids: number[] | null) => {
      const version = get().version + 1;
      changeLog.push({ version, ids });
      if (changeLog.length > CHANGE_LOG_SIZE) changeLog.shift();
      set({ items, version });
    };

    return {
      items: {},
      version: 0,

      changedSince(version) {
        if (version === get().version) return [];
        const first = changeLog[0];
        if (first === undefined || first.version > version + 1) return null;
        const ids: number[] = [];
        for (const change of changeLog) {
          if (change.version <= version) continue;
          if (change.ids === null) return null;
          ids.push(...change.ids);
        }
        return ids;
      },

      upsert(info) {
        if (!isRecord(info)) {
          console.error("A download update without a download id was dropped.");
          return;
        }
        lastEvent.set(info.id, ++seq);
        const { items } = get();
        commit({ ...items, [info.id]: info }, info.id in items ? [info.id] : null);
      },

      drop(id) {
        lastEvent.set(id, ++seq);
        if (!(id in get().items)) return;
        const items = { ...get().items };
        delete items[id];
        commit(items, null);
      },

      mark() {
        return seq;
      },

      upsertReply(records, since) {
        const fresh = records.filter((info) => isRecord(info) && (lastEvent.get(info.id) ?? 0) <= since);
        if (fresh.length === 0) return;
        const items: Record<number, DownloadInfo> = { ...get().items };
        const known = fresh.every((info) => info.id in items);
        for (const info of fresh) items[info.id] = info;
        commit(items, known ? fresh.map((info) => info.id) : null);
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
    };
  });
}

export const useDownloadStore = createDownloadStore();
