// The when-done banner: after a queue finished, what happens next and in how many seconds,
// with Cancel. Each event replaces the last; Cancel hides it without waiting for the answer.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands, events } from "../bridge/commands";
import type { WhenDoneEvent } from "../bridge/records";
import { Button } from "../ui/Button";

interface Countdown {
  event: WhenDoneEvent;
  deadline: number;
}

export const TICK_MS = 500;

export function secondsLeft(deadline: number, now: number): number {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}

export function WhenDoneBanner({ now = Date.now }: { now?: () => number }) {
  const { t } = useTranslation();
  const [countdown, setCountdown] = useState<Countdown | null>(null);
  const [, setTick] = useState(0);
  const cancelButton = useRef<HTMLButtonElement>(null);

  useEffect(
    () => events.onWhenDone((event) => setCountdown({ event, deadline: now() + event.seconds * 1000 })),
    [now],
  );

  useEffect(() => {
    if (countdown === null) return;
    cancelButton.current?.focus();
    const timer = setInterval(() => setTick((n) => n + 1), TICK_MS);
    return () => clearInterval(timer);
  }, [countdown]);

  if (countdown === null) return null;
  const { event, deadline } = countdown;
  return (
    <div role="status" className="flex items-center gap-3 rounded-lg border border-warn/40 bg-warn/10 px-4 py-2">
      <p className="min-w-0 flex-1">
        {t(`whenDone.${event.action}`, { queue: event.queue, seconds: secondsLeft(deadline, now()) })}
      </p>
      <Button
        ref={cancelButton}
        onClick={() => {
          void commands.cancelWhenDone().catch(() => {});
          setCountdown(null);
        }}
      >
        {t("whenDone.cancel")}
      </Button>
    </div>
  );
}
