// A download from the window to the finished file, through the real program and a loopback
// server: paste, find formats, download, progress, open and open its folder; and pause, resume,
// cancel and remove while it runs. The user's clicks drive it; commands are called only for
// what the page offers no button for (showing the file in its folder, as the notification
// does; removing a running download, which the page never offers).

import { readdir, rm, stat } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { invoke, PageEvents, refusal } from "../support/commands";
import { downloadThroughPage, idOfRow, openDetails, type DownloadInfo } from "../support/downloads";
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
  appPage: page,
  velmora,
  desktop,
}) => {
  const size = 2_000_000;
  await downloadThroughPage(page, server.fileUrl("sample.bin", size, { rate: 1_000_000 }));
  const row = page.getByRole("row", { name: /sample\.bin/ });
  await expect(row).toContainText(/(?<!\d)[1-9]\d?%/);
  const details = await openDetails(page, "sample.bin");
  await expect(details.getByText("Done", { exact: true })).toBeVisible({ timeout: 30_000 });
  await expect(row).toContainText("100%");
  const file = path.join(velmora.home, "sample.bin");
  expect((await stat(file)).size).toBe(size);

  await details.getByRole("button", { name: "Open", exact: true }).click();
  await desktop.waitForCall("opener", "Open", (c) => opens(c.args, file));
  const id = await idOfRow(page, "sample.bin");
  expect(await invoke(page, "reveal_download", { id })).toBeNull();
  await desktop.waitForCall("file-manager", "ShowItems", (c) => c.args.includes(pathToFileURL(file).href));

  // Once the file is gone, Open says so and its folder still opens.
  await rm(file);
  await details.getByRole("button", { name: "Open", exact: true }).click();
  await expect(details.getByRole("alert")).toHaveText("The file isn't there any more.");
  await details.getByRole("button", { name: "Open folder" }).click();
  await desktop.waitForCall("opener", "Open", (c) => opens(c.args, path.dirname(file)));
});

test("a running download pauses, resumes, is cancelled and removed", async ({ appPage: page, velmora }) => {
  const events = await PageEvents.listen(page);
  await downloadThroughPage(page, server.fileUrl("slow.bin", 50_000_000, { rate: 100_000 }));
  const details = await openDetails(page, "slow.bin");
  const id = await idOfRow(page, "slow.bin");
  const running = (skip: number) =>
    events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "downloading" && d.downloaded > 0, {
      skip,
    });
  await running(0);
  await expect(details.getByText("Downloading", { exact: true })).toBeVisible();
  // The page offers no removal while it runs, and the program refuses one.
  await expect(details.getByRole("button", { name: "Remove from list" })).toHaveCount(0);
  expect(await refusal(page, "remove_download", { id })).toEqual({
    code: "error",
    message: "Pause or cancel the download first.",
  });

  await details.getByRole("button", { name: "Pause" }).click();
  await expect(details.getByText("Paused", { exact: true })).toBeVisible({ timeout: 20_000 });
  const paused = await events.waitFor<DownloadInfo>("download-update", (d) => d.id === id && d.state === "paused");
  expect(paused.downloaded).toBeGreaterThan(0);

  const seen = await events.count("download-update");
  await details.getByRole("button", { name: "Resume" }).click();
  await running(seen);
  await expect(details.getByText("Downloading", { exact: true })).toBeVisible();

  await details.getByRole("button", { name: "Cancel" }).click();
  await expect(details.getByText("Cancelled", { exact: true })).toBeVisible({ timeout: 20_000 });
  // What the download left behind goes with it.
  await expect.poll(async () => (await readdir(velmora.home)).filter((name) => !name.startsWith("."))).toEqual([]);

  await details.getByRole("button", { name: "Remove from list" }).click();
  await expect(page.getByRole("row", { name: /slow\.bin/ })).toHaveCount(0);
  await expect(page.getByText("Nothing yet. Paste a link above to start.")).toBeVisible();
});
