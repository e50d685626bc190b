// A download from the window's commands to the finished file, through the real program and a
// loopback server: probe, start, progress, open and show in its folder; and pause, resume,
// cancel and remove while it runs.

import { readdir, rm, stat } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { invoke, PageEvents, refusal } from "../support/commands";
import { probeAndStart, type DownloadInfo } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { LoopbackServer } from "../support/loopback-server";

// Whether the opener was handed `file`, as a path or as its file address.
function opens(args: string, file: string): boolean {
  return args === `"${file}"` || args === `"${pathToFileURL(file).href}"`;
}

let server: LoopbackServer;
test.beforeEach(async () => {
  server = await LoopbackServer.start();
});
test.afterEach(async () => {
  await server.stop();
});

test("a probed file downloads with progress, then opens and shows in its folder", async ({
  appPage,
  velmora,
  desktop,
}) => {
  const events = await PageEvents.listen(appPage);
  const size = 2_000_000;
  const { id } = await probeAndStart(appPage, server.fileUrl("sample.bin", size, { rate: 1_000_000 }));

  await events.waitFor<DownloadInfo>(
    "download-update",
    (d) => d.id === id && d.state === "downloading" && d.downloaded > 0 && d.downloaded < size,
  );
  const done = await events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "done");
  const file = path.join(velmora.home, "sample.bin");
  expect(done.file).toBe(file);
  expect((await stat(file)).size).toBe(size);

  expect(await invoke(appPage, "open_download", { id })).toBeNull();
  await desktop.waitForCall("opener", "Open", (c) => opens(c.args, file));
  expect(await invoke(appPage, "reveal_download", { id })).toBeNull();
  await desktop.waitForCall("file-manager", "ShowItems", (c) => c.args.includes(pathToFileURL(file).href));

  // Once the file is gone, its folder opens instead.
  await rm(file);
  expect(await refusal(appPage, "open_download", { id })).toBe("The file isn't there any more.");
  expect(await invoke(appPage, "open_download_folder", { id })).toBeNull();
  await desktop.waitForCall("opener", "Open", (c) => opens(c.args, path.dirname(file)));
});

test("a running download pauses, resumes, is cancelled and removed", async ({ appPage, velmora }) => {
  const events = await PageEvents.listen(appPage);
  const { id } = await probeAndStart(appPage, server.fileUrl("slow.bin", 50_000_000, { rate: 100_000 }));
  const running = (skip: number) =>
    events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "downloading" && d.downloaded > 0, {
      skip,
    });
  await running(0);
  expect(await refusal(appPage, "remove_download", { id })).toEqual({
    code: "error",
    message: "Pause or cancel the download first.",
  });

  expect(await invoke(appPage, "pause_download", { id })).toBeNull();
  const paused = await events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "paused");
  expect(paused.downloaded).toBeGreaterThan(0);

  const seen = await events.count("download-update");
  expect(await invoke(appPage, "resume_download", { id })).toBeNull();
  await running(seen);

  expect(await invoke(appPage, "cancel_download", { id })).toBeNull();
  await events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "cancelled");
  // What the download left behind goes with it.
  await expect.poll(async () => (await readdir(velmora.home)).filter((name) => !name.startsWith("."))).toEqual([]);

  expect(await invoke(appPage, "remove_download", { id })).toBeNull();
  await events.waitFor<number>("download-removed", (removed) => removed === id);
  expect(await invoke(appPage, "list_downloads")).toEqual([]);
});
