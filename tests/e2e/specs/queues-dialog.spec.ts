// The queues dialog through the window: a queue added, scheduled to start and stop (on the
// program's test clock, so no real minutes pass), renamed and removed; and a finished queue
// whose when-done action closes the program: the countdown shows, Cancel keeps the program
// running, and a countdown left alone closes it.

import type { Page } from "@playwright/test";
import { invoke } from "../support/commands";
import { downloadThroughPage } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { FileServer, fileBytes } from "../support/file-server";
import { missingCommands } from "../support/program-page";
import { openQueues, runState } from "../support/queues";
import { TEST_CLOCK_VARIABLE, TestClock } from "../support/test-clock";
import { Velmora } from "../support/velmora";

interface Queue {
  id: string;
  name: string;
  schedule: { start: number | null; stop: number | null; days: number[] };
  whenDone: string;
}

const QUEUE_COMMANDS = ["get_settings", "set_settings", "running_queues", "start_queue", "stop_queue"];

async function open(page: Page, velmora: Velmora, commands: string[]): Promise<void> {
  await page.goto(velmora.bridge.url);
  const missing = await missingCommands(page, commands);
  expect(missing, "commands the program should answer").toEqual([]);
}

async function savedQueues(page: Page): Promise<Queue[]> {
  return (await invoke<{ queues: Queue[] }>(page, "get_settings")).queues;
}

test("a queue is added, started and stopped by its schedule, renamed and removed", async ({ page, desktop: _ }, testInfo) => {
  const velmora = await Velmora.start(testInfo.outputPath("program"), { env: { [TEST_CLOCK_VARIABLE]: "1" } });
  try {
    await open(page, velmora, QUEUE_COMMANDS);
    const clock = await TestClock.of(page);
    expect(clock, `the program's test clock (${TEST_CLOCK_VARIABLE}, /test/clock on the test bridge)`).not.toBeNull();
    // A Wednesday evening.
    await clock!.setLocal({ weekday: 3, hour: 21, minute: 58 });

    let dialog = await openQueues(page);
    await expect(dialog.getByRole("listitem", { name: "Main queue" })).toContainText("Running");
    await expect(dialog.getByRole("listitem", { name: "Main queue" }).getByRole("button", { name: "Remove queue" })).toHaveCount(0);
    await dialog.getByRole("button", { name: "+ Add queue" }).click();
    const entry = dialog.getByRole("listitem").last();
    await expect(entry.getByLabel("Queue name")).toHaveValue("New queue");
    await entry.getByLabel("Queue name").fill("Evening");
    await entry.getByLabel("start at").fill("21:59");
    await entry.getByLabel("stop at").fill("22:00");
    await expect(entry).toContainText("(every day)");
    await entry.getByRole("button", { name: "Wed" }).click();
    await expect(entry).not.toContainText("(every day)");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();

    const [main, evening] = await savedQueues(page);
    expect(main!.id).toBe("main");
    expect(evening).toEqual({
      id: expect.stringMatching(/^q\d+$/),
      name: "Evening",
      schedule: { start: 21 * 60 + 59, stop: 22 * 60, days: [3] },
      whenDone: "nothing",
    });
    expect(await runState(page, "Evening")).toBe("Stopped");

    await clock!.setLocal({ weekday: 3, hour: 21, minute: 59 });
    await expect.poll(() => runState(page, "Evening"), { timeout: 30_000 }).toBe("Running");
    await clock!.setLocal({ weekday: 3, hour: 22, minute: 0 });
    await expect.poll(() => runState(page, "Evening"), { timeout: 30_000 }).toBe("Stopped");

    dialog = await openQueues(page);
    await dialog.getByRole("listitem", { name: "Evening" }).getByLabel("Queue name").fill("Late");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();
    expect((await savedQueues(page)).map((queue) => queue.name)).toEqual(["Main queue", "Late"]);

    dialog = await openQueues(page);
    await dialog.getByRole("listitem", { name: "Late" }).getByRole("button", { name: "Remove queue" }).click();
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();
    expect((await savedQueues(page)).map((queue) => queue.id)).toEqual(["main"]);
  } finally {
    await velmora.stop();
  }
});

// Resolves true when the program is still running at `deadline` (a moment in ms).
async function runsUntil(velmora: Velmora, deadline: number): Promise<boolean> {
  const ended = await Promise.race([
    velmora.exited.then(() => true),
    new Promise<false>((resolve) => setTimeout(() => resolve(false), Math.max(0, deadline - Date.now()))),
  ]);
  return !ended;
}

const COUNTDOWN_SECONDS = 5;

test("a finished queue set to close counts down, Cancel keeps the program, and otherwise it closes", async ({ page, desktop: _ }, testInfo) => {
  const velmora = await Velmora.start(testInfo.outputPath("program"), {
    env: { VELMORA_TEST_WHEN_DONE_SECONDS: String(COUNTDOWN_SECONDS) },
  });
  const server = await FileServer.start();
  try {
    await open(page, velmora, [...QUEUE_COMMANDS, "probe_url", "start_download", "cancel_when_done"]);
    const dialog = await openQueues(page);
    await dialog.getByRole("listitem", { name: "Main queue" }).getByLabel("When it's done:").selectOption({ label: "Close Velmora" });
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();
    expect((await savedQueues(page))[0]!.whenDone).toBe("closeApp");

    await downloadThroughPage(page, server.serve("/one.bin", { bytes: fileBytes(64 * 1024) }));
    const banner = page.getByRole("status").filter({ hasText: '"Main queue" is done. Velmora closes in' });
    await expect(banner).toBeVisible({ timeout: 30_000 });
    const seenAt = Date.now();
    const secondsOf = async () => Number(/closes in (\d+) s\./.exec((await banner.textContent()) ?? "")?.[1]);
    const first = await secondsOf();
    expect(first, "the program should count down VELMORA_TEST_WHEN_DONE_SECONDS").toBeLessThanOrEqual(COUNTDOWN_SECONDS);
    await expect.poll(secondsOf).toBeLessThan(first);
    await banner.getByRole("button", { name: "Cancel" }).click();
    await expect(banner).toBeHidden();
    // Nothing shows that a countdown did not act but the time it had passing by.
    expect(await runsUntil(velmora, seenAt + first * 1000 + 2000), "the cancelled countdown closed the program").toBe(true);
    expect(await runState(page, "Main queue")).toBe("Running");

    await downloadThroughPage(page, server.serve("/two.bin", { bytes: fileBytes(64 * 1024) }));
    await expect(banner).toBeVisible({ timeout: 30_000 });
    expect(await runsUntil(velmora, Date.now() + (COUNTDOWN_SECONDS + 15) * 1000), "the countdown did not close the program").toBe(false);
    expect(await velmora.exited).toEqual({ code: 0, signal: null });
  } finally {
    await server.stop();
    await velmora.stop();
  }
});
