// A list of links added in the background: the command answers at once with the number of
// links it keeps, and every link handled is told to the page.

import { invoke, PageEvents } from "../support/commands";
import type { DownloadInfo } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { LoopbackServer } from "../support/loopback-server";

interface BatchProgress {
  done: number;
  total: number;
  added: number;
  skipped: number;
}

let server: LoopbackServer;
test.beforeEach(async () => {
  server = await LoopbackServer.start();
});
test.afterEach(async () => {
  await server.stop();
});

test("fifty links are added in the background with their progress", async ({ appPage }) => {
  const events = await PageEvents.listen(appPage);
  const links = Array.from({ length: 50 }, (_, i) => server.fileUrl(`item-${i + 1}.bin`, 2000, { tag: String(i + 1) }));
  // Blanks around a link and a repeat of it are dropped, as is anything but an http(s) link.
  const texts = [...links, ` ${links[0]} `, "ftp://127.0.0.1/x", ""];
  expect(await invoke(appPage, "batch_add", { urls: texts, queue: "main", audio: false })).toBe(50);

  await events.waitFor<BatchProgress>("batch-progress", (p) => p.done === 50, { timeoutMs: 60_000 });
  const progress = await events.all<BatchProgress>("batch-progress");
  expect(progress.map((p) => p.done)).toEqual(links.map((_, i) => i + 1));
  for (const p of progress) {
    expect(p.total).toBe(50);
    expect(p.added + p.skipped).toBe(p.done);
  }
  expect(progress.at(-1)).toEqual({ done: 50, total: 50, added: 50, skipped: 0 });

  await expect
    .poll(async () => (await invoke<DownloadInfo[]>(appPage, "list_downloads")).filter((d) => d.state === "done").length, {
      timeout: 60_000,
    })
    .toBe(50);
});
