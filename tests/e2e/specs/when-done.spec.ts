// When a queue has run out of work: the countdown is announced to the page, its Cancel
// withdraws it, and one that runs to its end asks logind (the fake on the private system bus)
// once. The queues are set up, filled and started in the window as a user does it.
// The countdown is shortened to 2 s for these tests.

import type { Page } from "@playwright/test";
import { PageEvents } from "../support/commands";
import { downloadThroughPage, type DownloadInfo } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { LoopbackServer } from "../support/loopback-server";
import { openQueues, runState } from "../support/queues";

test.use({ startOptions: { env: { VELMORA_TEST_WHEN_DONE_SECONDS: "2" } } });

let server: LoopbackServer;
test.beforeEach(async () => {
  server = await LoopbackServer.start();
});
test.afterEach(async () => {
  await server.stop();
});

// In the queues dialog: the main queue's when-done action, and a new queue of its own when
// `added` is given.
async function setUpQueues(page: Page, mainDone: string, added?: { name: string; done: string }) {
  const dialog = await openQueues(page);
  await dialog.getByRole("listitem", { name: "Main queue" }).getByLabel("When it's done:").selectOption({ label: mainDone });
  if (added !== undefined) {
    await dialog.getByRole("button", { name: "+ Add queue" }).click();
    const entry = dialog.getByRole("listitem").last();
    await entry.getByLabel("Queue name").fill(added.name);
    await entry.getByLabel("When it's done:").selectOption({ label: added.done });
  }
  await dialog.getByRole("button", { name: "Save" }).click();
  await expect(dialog).toBeHidden();
}

function finished(events: PageEvents, name: string) {
  return events.waitFor<DownloadInfo>("download-update", (d) => d.title === name && d.state === "done");
}

// A download in the main queue, which runs.
async function downloadToTheEnd(page: Page, events: PageEvents, name: string) {
  await downloadThroughPage(page, server.fileUrl(name, 1000, { tag: name }));
  await finished(events, name);
}

// A link added to the stopped queue `queue` with the add-links dialog, then the queue started.
async function downloadInQueue(page: Page, events: PageEvents, name: string, queue: string) {
  await page.getByRole("button", { name: "+ Add links" }).click();
  const dialog = page.getByRole("region", { name: "Add several links" });
  await dialog.getByPlaceholder("One link per line").fill(server.fileUrl(name, 1000, { tag: name }));
  await dialog.getByLabel("Queue").selectOption({ label: queue });
  await dialog.getByRole("button", { name: "Add 1 link" }).click();
  await expect(dialog.getByRole("status")).toHaveText(/^Done: 1 added/, { timeout: 30_000 });
  await dialog.getByRole("button", { name: "Close" }).click();

  const queues = await openQueues(page);
  const entry = queues.getByRole("listitem", { name: queue });
  await expect(entry).toContainText("1 waiting");
  await entry.getByRole("button", { name: "Start" }).click();
  // It runs its one download and stops again, done.
  await finished(events, name);
  await queues.getByRole("button", { name: "Cancel" }).click();
}

test("a finished queue counts down and then puts the computer to sleep once", async ({ appPage, desktop }) => {
  const events = await PageEvents.listen(appPage);
  await setUpQueues(appPage, "Put the PC to sleep");

  await downloadToTheEnd(appPage, events, "one.bin");
  expect(await events.waitFor("when-done")).toEqual({ queue: "Main queue", action: "sleep", seconds: 2 });
  await desktop.waitForCall("logind", "Suspend");
  expect(await desktop.calls("logind", "Suspend")).toHaveLength(1);
  expect(await desktop.calls("logind", "PowerOff")).toHaveLength(0);

  // The program runs on after the computer wakes.
  await downloadToTheEnd(appPage, events, "two.bin");
});

test("a cancelled countdown does nothing, and the next queue's powers off once", async ({ appPage, desktop }) => {
  const events = await PageEvents.listen(appPage);
  await setUpQueues(appPage, "Put the PC to sleep", { name: "Night", done: "Shut down the PC" });

  await downloadToTheEnd(appPage, events, "first.bin");
  expect(await events.waitFor("when-done")).toEqual({ queue: "Main queue", action: "sleep", seconds: 2 });
  const banner = appPage.getByRole("status").filter({ hasText: '"Main queue" is done. The PC goes to sleep in' });
  await banner.getByRole("button", { name: "Cancel" }).click();
  await expect(banner).toBeHidden();

  await downloadInQueue(appPage, events, "second.bin", "Night");
  expect(await events.waitFor("when-done", (p: { queue: string }) => p.queue === "Night")).toEqual({
    queue: "Night",
    action: "shutDown",
    seconds: 2,
  });
  await desktop.waitForCall("logind", "PowerOff");
  // The cancelled countdown ended before the later one: had it acted, Suspend would be here.
  expect(await desktop.calls("logind", "Suspend")).toHaveLength(0);
  expect(await desktop.calls("logind", "PowerOff")).toHaveLength(1);
  expect(await runState(appPage, "Main queue")).toBe("Running");
});
