// The program's test clock: started with VELMORA_TEST_CLOCK=1 (and the test bridge), the
// program keeps its own time, which the test bridge reads and moves, so schedules are tested
// without waiting for real minutes.
//   GET  /test/clock  {"unixMs": N, "local": {"weekday": 0-6 (Sunday 0), "hour": H, "minute": M}}
//   POST /test/clock  {"local": {...}} sets the local time; the queue schedule, which then looks
//                     at the clock every 200 ms, sees it at once.
// A program without the test clock answers 404.

import type { Page } from "@playwright/test";

export const TEST_CLOCK_VARIABLE = "VELMORA_TEST_CLOCK";

export interface LocalTime {
  weekday: number;
  hour: number;
  minute: number;
}

export class TestClock {
  private constructor(private readonly page: Page) {}

  // The program's clock, or null when the program has none for tests.
  static async of(page: Page): Promise<TestClock | null> {
    const status = await page.evaluate(async () => (await fetch("/test/clock")).status);
    return status === 200 ? new TestClock(page) : null;
  }

  async local(): Promise<LocalTime> {
    return this.page.evaluate(async () => {
      const reply = await fetch("/test/clock");
      return ((await reply.json()) as { local: LocalTime }).local;
    });
  }

  async setLocal(local: LocalTime): Promise<void> {
    const status = await this.page.evaluate(
      async (body) => (await fetch("/test/clock", { method: "POST", body: JSON.stringify(body) })).status,
      { local },
    );
    if (status !== 200) throw new Error(`The test clock refused ${JSON.stringify(local)} (HTTP ${status})`);
  }
}
