// A stand-in for the page's bridge in unit tests: commands are answered by handlers a test
// installs (a missing one is refused the way the program refuses an unknown command), every
// call is recorded, and a test sends events with emit().

import { commandFailure, CommandFailure } from "../bridge/errors";
import { EventHub, type EventHandler } from "../bridge/events";

type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  name: string;
  args: Record<string, unknown>;
}

const hub = new EventHub();
const handlers = new Map<string, Handler>();

export const calls: Call[] = [];

export const fakeBridge = {
  // The handler's value (or what its promise resolves to) is the reply; what it throws is the
  // program's refusal, and the call rejects with it as the real bridge does.
  on(name: string, handler: Handler): void {
    handlers.set(name, handler);
  },
  emit(name: string, payload: unknown): void {
    hub.deliver(name, JSON.parse(JSON.stringify(payload ?? null)));
  },
  callsOf(name: string): Record<string, unknown>[] {
    return calls.filter((call) => call.name === name).map((call) => call.args);
  },
  reset(): void {
    handlers.clear();
    calls.length = 0;
  },
};

export async function invoke<T>(name: string, args: object = {}): Promise<T> {
  // The same JSON the program would receive: undefined members disappear.
  const sent = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  calls.push({ name, args: sent });
  const handler = handlers.get(name);
  if (!handler) throw new CommandFailure(`Command ${name} not found`);
  try {
    return (await handler(sent)) as T;
  } catch (refusal) {
    throw commandFailure(refusal);
  }
}

export function listen<T>(event: string, handler: EventHandler<T>): () => void {
  return hub.listen(event, handler);
}

export const eventsReady = Promise.resolve();

export { errorCode, errorText, loginHost } from "../bridge/errors";
