// A stand-in page that shows the bridge works both ways: the program's name and
// version from a command, and the name of the last event the program sent.

import { useEffect, useState } from "react";
import { errorText, listen } from "../bridge";
import { commands, type AppInfo } from "../bridge/commands";

const EVENTS = [
  "download-update",
  "download-removed",
  "open-url",
  "when-done",
  "batch-progress",
  "grabber-progress",
  "subscriptions-changed",
  "app-update",
  "app-update-progress",
  "extension-connected",
];

export function BootPage() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [lastEvent, setLastEvent] = useState("");

  useEffect(() => {
    let live = true;
    commands.appInfo().then(
      (reply) => live && setInfo(reply),
      (error: unknown) => live && setFailure(errorText(error)),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const stops = EVENTS.map((name) => listen(name, () => setLastEvent(name)));
    return () => stops.forEach((stop) => stop());
  }, []);

  return (
    <main className="flex h-full flex-col items-center justify-center gap-2 font-sans">
      <h1 className="text-2xl">{info ? `${info.name} ${info.version}` : ""}</h1>
      {failure !== null && <p role="alert">{failure}</p>}
      <p data-testid="last-event">{lastEvent}</p>
    </main>
  );
}
