// Progress ticks replace download records many times a second, but rarely change what the
// table shows or in which order. These helpers tell whether a new set of records differs from
// the last one in a way that matters, so orders of thousands of rows are not rebuilt per tick.

import type { DownloadInfo } from "../bridge/records";
import type { Items } from "../frame/downloadStore";

export type Matters = (before: DownloadInfo, after: DownloadInfo) => boolean;

// True when a download came or went, or a replaced record differs in a way that `matters`.
export function changedInAWayThatMatters(before: Items, after: Items, matters: Matters): boolean {
  if (before === after) return false;
  let count = 0;
  for (const key in after) {
    count += 1;
    const next = after[key as unknown as number]!;
    const prev = before[key as unknown as number];
    if (prev === next) continue;
    if (prev === undefined || matters(prev, next)) return true;
  }
  let beforeCount = 0;
  for (const _ in before) beforeCount += 1;
  return beforeCount !== count;
}

// Keeps the last value while the records change in no way that matters and `deps` are the same.
export function createIncremental<T>() {
  let last: { items: Items; deps: readonly unknown[]; value: T } | null = null;
  return (items: Items, deps: readonly unknown[], matters: Matters, compute: () => T): T => {
    const same =
      last !== null &&
      last.deps.length === deps.length &&
      last.deps.every((dep, i) => Object.is(dep, deps[i])) &&
      !changedInAWayThatMatters(last.items, items, matters);
    if (!same) last = { items, deps, value: compute() };
    else last!.items = items;
    return last!.value;
  };
}
