// Command calls: one POST per call with the named arguments as a JSON object,
// answered once. 200 carries the value the call resolves with; 400 carries what
// the program refused it with (a CommandError object or a refusal text). Every
// rejection is a CommandFailure; anything but 200 or 400 rejects with a sentence
// that says what went wrong.

import { commandFailure, CommandFailure } from "./errors";
import { commandUrl, type Host } from "./host";

export type Fetch = (url: string, init: { method: string; body: string }) => Promise<Response>;

export type Invoke = <T>(name: string, args?: object) => Promise<T>;

export function makeInvoke(host: Host, fetchReply: Fetch): Invoke {
  return async <T>(name: string, args: object = {}): Promise<T> => {
    let response: Response;
    try {
      response = await fetchReply(commandUrl(host, name), {
        method: "POST",
        body: JSON.stringify(args),
      });
    } catch (error) {
      throw new CommandFailure(`Command ${name} could not reach the program: ${describe(error)}`);
    }
    return (await readReply(name, response)) as T;
  };
}

async function readReply(name: string, response: Response): Promise<unknown> {
  if (response.status !== 200 && response.status !== 400) {
    throw new CommandFailure(`Command ${name} failed with HTTP status ${response.status}.`);
  }
  let body: string;
  try {
    body = await response.text();
  } catch (error) {
    throw new CommandFailure(`Command ${name} lost its reply: ${describe(error)}`);
  }
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    throw new CommandFailure(`Command ${name} sent a reply that is not JSON.`);
  }
  if (response.status === 400) throw commandFailure(value);
  return value;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
