// The progress of a list or batch add as the program reports it. The program may report every
// step before the add's own reply arrives; the starting line then shows only if no report has.

import { useCallback, useEffect, useState } from "react";
import { events } from "../bridge/commands";
import type { BatchProgress } from "../bridge/records";

export function useBatchProgress() {
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  useEffect(() => events.onBatchProgress(setProgress), []);
  // Around the add command: `starting` before it, `started` with its reply.
  const starting = useCallback(() => setProgress(null), []);
  const started = useCallback(
    (total: number) => setProgress((reported) => reported ?? { done: 0, total, added: 0, skipped: 0 }),
    [],
  );
  return { progress, starting, started };
}
