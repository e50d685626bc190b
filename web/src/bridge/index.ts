// The page's bridge to the program, built when the module loads so the event
// function exists before the program sends its first event.

import { createBridge } from "./bridge";
import type { EventFunction } from "./events";

declare global {
  interface Window {
    __velmora_event?: EventFunction;
  }
}

const bridge = createBridge({
  location: window.location,
  fetch: (url, init) => window.fetch(url, init),
  openEventSocket: (url, handlers) => {
    const socket = new WebSocket(url);
    socket.onopen = () => handlers.open();
    socket.onmessage = (message) => handlers.message(message.data);
    socket.onclose = (event) => handlers.close(event.code);
  },
  target: window,
});

export const invoke = bridge.invoke;
export const listen = bridge.listen;
export const eventsReady = bridge.eventsReady;
export type { CommandError } from "./errors";
export { errorCode, errorText, loginHost } from "./errors";
