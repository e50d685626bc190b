// Progress ticks replace download records many times a second, but rarely change what the
// table shows or in which order. An incremental value is kept while the records change in no
// way that matters to it: only the records replaced since it was made are looked at (the
// store tells which), so orders of thousands of rows are not rebuilt per tick.

import type { DownloadInfo } from "../bridge/records";
import type { Items } from "../frame/downloadStore";

export type Matters = (before: DownloadInfo, after: DownloadInfo) => boolean;

export interface Snapshot {
  items: Items;
  version: number;
  changedSince(version: number): readonly number[] | null;
}

export function createIncremental<T>() {
  let last: { items: Items; version: number; deps: readonly unknown[]; value: T } | null = null;

  const stillValid = (now: Snapshot, deps: readonly unknown[], matters: Matters): boolean => {
    if (last === null || last.deps.length !== deps.length || !last.deps.every((dep, i) => Object.is(dep, deps[i]))) {
      return false;
    }
    if (last.items === now.items) return true;
    const changed = now.changedSince(last.version);
    if (changed === null) return false;
    for (const id of changed) {
      const before = last.items[id];
      const after = now.items[id];
      if (before === undefined || after === undefined || matters(before, after)) return false;
    }
    return true;
  };

  return (now: Snapshot, deps: readonly unknown[], matters: Matters, compute: () => T): T => {
    if (stillValid(now, deps, matters)) {
      last!.items = now.items;
      last!.version = now.version;
    } else {
      last = { items: now.items, version: now.version, deps, value: compute() };
    }
    return last!.value;
  };
}
