// Assembles the page's one way to the program from what the page runs in, so
// tests can build it from fakes and the page builds it once from its globals.

import {
  eventFunction,
  EventHub,
  eventStreamHandlers,
  type EventFunction,
  type EventHandler,
  type OpenEventSocket,
} from "./events";
import { eventSocketUrl, hostOf, type PageLocation } from "./host";
import { makeInvoke, type Fetch, type Invoke } from "./invoke";

export interface BridgeEnvironment {
  location: PageLocation;
  fetch: Fetch;
  openEventSocket: OpenEventSocket;
  // Receives the page function the native host calls for every event.
  target: { __velmora_event?: EventFunction };
}

export interface Bridge {
  invoke: Invoke;
  listen: <T>(event: string, handler: EventHandler<T>) => () => void;
  // Resolves once events can arrive: at once in the program's window; when the event stream
  // is open (or has failed) under the test host. Loading a list only after this loses no
  // event sent between the list and the stream's opening.
  eventsReady: Promise<void>;
}

export function createBridge(environment: BridgeEnvironment): Bridge {
  const host = hostOf(environment.location);
  const hub = new EventHub();
  environment.target.__velmora_event = eventFunction(hub);
  let eventsReady = Promise.resolve();
  if (host.kind === "test") {
    eventsReady = new Promise((settled) => {
      environment.openEventSocket(eventSocketUrl(host), eventStreamHandlers(hub, () => settled()));
    });
  }
  return {
    invoke: makeInvoke(host, environment.fetch),
    listen: (event, handler) => hub.listen(event, handler),
    eventsReady,
  };
}
