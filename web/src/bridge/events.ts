// Events from the program reach the page's listeners by name. The native host
// calls the page function with the event name and the payload as JSON text; the
// test host sends one WebSocket text message per event. An event that no
// listener wants is dropped: nothing is queued for listeners that come later.

export type EventHandler<T = unknown> = (payload: T) => void;

export type EventFunction = (name: string, payloadJson: string) => void;

export class EventHub {
  private readonly listeners = new Map<string, Set<EventHandler>>();

  listen<T>(name: string, handler: EventHandler<T>): () => void {
    const own = handler as EventHandler;
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    set.add(own);
    return () => {
      const current = this.listeners.get(name);
      if (!current) return;
      current.delete(own);
      if (current.size === 0) this.listeners.delete(name);
    };
  }

  // One failing handler must not keep the event from the others; its error
  // still surfaces as an uncaught error.
  deliver(name: string, payload: unknown): void {
    const set = this.listeners.get(name);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }
}

export function eventFunction(hub: EventHub): EventFunction {
  return (name, payloadJson) => {
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      console.error(`Event ${name} was dropped: its payload is not JSON.`);
      return;
    }
    hub.deliver(name, payload);
  };
}

export interface EventStreamHandlers {
  open(): void;
  message(data: unknown): void;
  close(code: number): void;
}

// Opens the test host's event stream and feeds its messages and its end to the handlers.
export type OpenEventSocket = (url: string, handlers: EventStreamHandlers) => void;

// `settled` is called once the stream is open, or has ended without opening.
export function eventStreamHandlers(hub: EventHub, settled: () => void): EventStreamHandlers {
  return {
    open: settled,
    message(data) {
      const event = readSocketEvent(data);
      if (typeof event === "string") {
        console.error(event);
        return;
      }
      hub.deliver(event.name, event.payload);
    },
    close(code) {
      settled();
      console.error(`The program's event stream closed (code ${code}); no further events arrive.`);
    },
  };
}

function readSocketEvent(data: unknown): { name: string; payload: unknown } | string {
  if (typeof data !== "string") return "An event message was dropped: it is not text.";
  let message: unknown;
  try {
    message = JSON.parse(data);
  } catch {
    return "An event message was dropped: it is not JSON.";
  }
  if (typeof message !== "object" || message === null || Array.isArray(message)) {
    return "An event message was dropped: it is not a JSON object.";
  }
  const record = message as Record<string, unknown>;
  if (typeof record.event !== "string") {
    return "An event message was dropped: it has no event name.";
  }
  return { name: record.event, payload: "payload" in record ? record.payload : null };
}
