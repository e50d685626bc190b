// When a queue has run out of work: the countdown is announced to the page, a cancel withdraws
// it, and one that runs to its end asks logind (the fake on the private system bus) once.
// The countdown is shortened to 2 s for these tests.

import { invoke, PageEvents } from "../support/commands";
import { probeAndStart, type DownloadInfo } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { LoopbackServer } from "../support/loopback-server";

interface Queue {
  id: string;
  name: string;
  schedule: { start: number | null; stop: number | null; days: number[] };
  whenDone: string;
}

test.use({ startOptions: { env: { VELMORA_TEST_WHEN_DONE_SECONDS: "2" } } });

let server: LoopbackServer;
test.beforeEach(async () => {
  server = await LoopbackServer.start();
});
test.afterEach(async () => {
  await server.stop();
});

async function saveQueues(page: Parameters<typeof invoke>[0], change: (queues: Queue[]) => Queue[]) {
  const settings = await invoke<{ queues: Queue[] }>(page, "get_settings");
  settings.queues = change(settings.queues);
  await invoke(page, "set_settings", { settings });
}

async function downloadToTheEnd(page: Parameters<typeof invoke>[0], events: PageEvents, name: string, queue?: string) {
  const { id } = await probeAndStart(page, server.fileUrl(name, 1000, { tag: name }), queue);
  if (queue !== undefined) await invoke(page, "start_queue", { queue });
  await events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "done");
}

test("a finished queue counts down and then puts the computer to sleep once", async ({ appPage, desktop }) => {
  const events = await PageEvents.listen(appPage);
  await saveQueues(appPage, ([main]) => [{ ...main!, whenDone: "sleep" }]);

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
  await saveQueues(appPage, ([main]) => [
    { ...main!, whenDone: "sleep" },
    { id: "night", name: "Night", schedule: { start: null, stop: null, days: [] }, whenDone: "shutDown" },
  ]);

  await downloadToTheEnd(appPage, events, "first.bin");
  expect(await events.waitFor("when-done")).toEqual({ queue: "Main queue", action: "sleep", seconds: 2 });
  expect(await invoke(appPage, "cancel_when_done")).toBeNull();

  await downloadToTheEnd(appPage, events, "second.bin", "night");
  expect(await events.waitFor("when-done", (p: { queue: string }) => p.queue === "Night")).toEqual({
    queue: "Night",
    action: "shutDown",
    seconds: 2,
  });
  await desktop.waitForCall("logind", "PowerOff");
  // The cancelled countdown ended before the later one: had it acted, Suspend would be here.
  expect(await desktop.calls("logind", "Suspend")).toHaveLength(0);
  expect(await desktop.calls("logind", "PowerOff")).toHaveLength(1);
  expect(await invoke<string[]>(appPage, "running_queues")).toContain("main");
});
