// Commands and events through the test bridge, from the page itself, independent of what the
// page shows: invoke() posts to /ipc/<name> as the page's bridge does, and PageEvents listens
// on the bridge's event socket, keeping every event for the test to wait on.

import { expect, type Page } from "@playwright/test";

export interface CommandAnswer {
  status: number;
  body: unknown;
}

// One command call; the HTTP status and the parsed JSON body.
export async function call(page: Page, name: string, args: object = {}): Promise<CommandAnswer> {
  return page.evaluate(
    async ([name, args]) => {
      const reply = await fetch(`/ipc/${encodeURIComponent(name)}`, { method: "POST", body: JSON.stringify(args) });
      return { status: reply.status, body: JSON.parse(await reply.text()) as unknown };
    },
    [name, args] as const,
  );
}

// The value of a command that must succeed.
export async function invoke<T = unknown>(page: Page, name: string, args: object = {}): Promise<T> {
  const answer = await call(page, name, args);
  expect(answer.status, `${name} should succeed, it answered ${JSON.stringify(answer.body)}`).toBe(200);
  return answer.body as T;
}

// The refusal of a command that must fail.
export async function refusal(page: Page, name: string, args: object = {}): Promise<unknown> {
  const answer = await call(page, name, args);
  expect(answer.status, `${name} should be refused, it answered ${JSON.stringify(answer.body)}`).toBe(400);
  return answer.body;
}

export interface PageEvent<T = unknown> {
  event: string;
  payload: T;
}

declare global {
  interface Window {
    __e2eEvents?: PageEvent[];
  }
}

export class PageEvents {
  private constructor(private readonly page: Page) {}

  // Connects the page to the event socket and waits until it is open.
  static async listen(page: Page): Promise<PageEvents> {
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const events: PageEvent[] = [];
          window.__e2eEvents = events;
          const socket = new WebSocket(`${location.origin.replace(/^http/, "ws")}/events`);
          socket.onmessage = (message) => events.push(JSON.parse(String(message.data)) as PageEvent);
          socket.onopen = () => resolve();
          socket.onerror = () => reject(new Error("the event socket did not open"));
        }),
    );
    return new PageEvents(page);
  }

  // Every event of that name so far, oldest first.
  async all<T>(name: string): Promise<T[]> {
    const events = await this.page.evaluate(() => window.__e2eEvents ?? []);
    return events.filter((e) => e.event === name).map((e) => e.payload as T);
  }

  // How many events of that name came so far; waitFor() can look only at later ones.
  async count(name: string): Promise<number> {
    return (await this.all(name)).length;
  }

  // Waits for the first event of that name (after the first `skip` ones) whose payload
  // `matches`, and returns its payload.
  async waitFor<T>(
    name: string,
    matches: (payload: T) => boolean = () => true,
    { skip = 0, timeoutMs = 20_000 }: { skip?: number; timeoutMs?: number } = {},
  ): Promise<T> {
    let found: T | undefined;
    await expect
      .poll(
        async () => {
          found = (await this.all<T>(name)).slice(skip).find(matches);
          return found !== undefined;
        },
        { message: `no ${name} event came that matches`, timeout: timeoutMs, intervals: [25] },
      )
      .toBe(true);
    return found as T;
  }
}
