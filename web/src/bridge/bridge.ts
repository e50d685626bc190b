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
}

export function createBridge(environment: BridgeEnvironment): Bridge {
  const host = hostOf(environment.location);
  const hub = new EventHub();
  environment.target.__velmora_event = eventFunction(hub);
  if (host.kind === "test") {
    environment.openEventSocket(eventSocketUrl(host), eventStreamHandlers(hub));
  }
  return {
    invoke: makeInvoke(host, environment.fetch),
    listen: (event, handler) => hub.listen(event, handler),
  };
}
