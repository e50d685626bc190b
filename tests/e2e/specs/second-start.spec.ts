// A second start hands its work to the running program: a link opens in its window or downloads
// at once, a plain start brings its window to the front. The second process says what happened
// on the console and ends.

import { readFile } from "node:fs/promises";
import path from "node:path";
import { expect, test } from "../support/fixtures";
import { closeWindow, mainWindow, waitForWindow } from "../support/desktop-tools";
import { FileServer } from "../support/file-server";
import { heardEvents, listenToEvents } from "../support/page-events";
import { secondStart } from "../support/second-start";

test("a link without --start opens in the running program's window", async ({ velmora, appPage }) => {
  const server = await FileServer.start();
  const link = server.serve("/handbook.pdf", { bytes: Buffer.from("%PDF-1.4\n".repeat(100)), type: "application/pdf" });
  try {
    await listenToEvents(appPage);
    const second = await secondStart(velmora, ["--add", link]);
    expect(second).toEqual({ code: 0, stdout: "Opened in Velmora.\n", stderr: "" });
    await expect.poll(() => heardEvents(appPage, "open-url")).toHaveLength(1);
    // A page took the link and probed it (the window's own page or the test's, whichever
    // heard the event first).
    await expect.poll(() => server.seen.map((request) => request.path)).toContain("/handbook.pdf");
  } finally {
    await server.stop();
  }
});

test("a link with --start downloads at once and prints its title", async ({ velmora }) => {
  const server = await FileServer.start();
  server.serve("/report.txt", { bytes: Buffer.from("quarterly figures\n".repeat(1000)) });
  const url = server.origin;
  try {
    const second = await secondStart(velmora, ["-a", `${url}/report.txt`, "--start"]);
    expect(second).toEqual({ code: 0, stdout: "Downloading: report.txt\n", stderr: "" });
    // Documents have no folder of their own by default: the download folder itself, which is the
    // home folder in a home with no Downloads.
    const saved = path.join(velmora.home, "report.txt");
    await expect.poll(() => readFile(saved, "utf8").catch(() => ""), { timeout: 20_000 }).toBe(
      "quarterly figures\n".repeat(1000),
    );
  } finally {
    await server.stop();
  }
});

test("a refused link prints the running program's reason and ends with 1", async ({ velmora }) => {
  const second = await secondStart(velmora, ["-a", "https://example.com/x", "-f", "/no/such/folder"]);
  expect(second).toEqual({
    code: 1,
    stdout: "Velmora refused: The folder doesn't exist: /no/such/folder\n",
    stderr: "",
  });
});

test("a plain second start brings the window back and ends quietly", async ({ velmora }) => {
  const window = await mainWindow(velmora.process.pid!);
  await waitForWindow(window, (s) => s.viewable, "shown");
  await closeWindow(window);
  await waitForWindow(window, (s) => !s.viewable, "hidden in the tray");
  expect(await secondStart(velmora, [])).toEqual({ code: 0, stdout: "", stderr: "" });
  await waitForWindow(window, (s) => s.viewable, "shown again");
});
