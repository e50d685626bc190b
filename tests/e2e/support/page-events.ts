// The events the program sends to its pages, as a page hears them: one WebSocket of the test
// bridge opened inside the page, every event kept in order in the page itself.

import type { Page } from "@playwright/test";

export interface PageEvent {
  event: string;
  payload: unknown;
}

// Starts listening; resolves once the socket is open, so no later event is missed.
export async function listenToEvents(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const seen: unknown[] = [];
        (window as unknown as { __heard: unknown[] }).__heard = seen;
        const socket = new WebSocket(`ws://${location.host}/events`);
        socket.onmessage = (message) => seen.push(JSON.parse(String(message.data)));
        socket.onopen = () => resolve();
        socket.onerror = () => reject(new Error("the event socket did not open"));
      }),
  );
}

export async function heardEvents(page: Page, name?: string): Promise<PageEvent[]> {
  const all = await page.evaluate(() => (window as unknown as { __heard: PageEvent[] }).__heard);
  return name === undefined ? all : all.filter((e) => e.event === name);
}
