// A link the user copies in another program opens in the window: what was on the clipboard at
// start is never taken, a text that is no single web link is passed over, and the same link
// copied twice in a row is taken once. Another X client (xclip) owns the clipboard, as a browser
// would.

import { spawn } from "node:child_process";
import { expect, test } from "../support/fixtures";
import { FileServer } from "../support/file-server";
import { closeWindow, mainWindow, waitForWindow } from "../support/desktop-tools";
import { heardEvents, listenToEvents } from "../support/page-events";
import { Velmora } from "../support/velmora";

function copy(text: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const xclip = spawn("xclip", ["-selection", "clipboard"], { stdio: ["pipe", "ignore", "ignore"] });
    xclip.on("error", reject);
    xclip.on("exit", () => resolve()); // it forks a keeper of the selection and ends
    xclip.stdin!.end(text);
  });
}

test("copied links open in the window, once each, and nothing from before the start", async ({ page }, testInfo) => {
  await copy("https://files.example.com/before-start.zip");
  // Minimized: the window does not have the focus, so copied links are not its own.
  const velmora = await Velmora.start(testInfo.outputPath("app"), { args: ["--minimized"] });
  const server = await FileServer.start();
  const first = server.serve("/first.zip", { bytes: Buffer.alloc(2048, 1), type: "application/zip" });
  const second = server.serve("/second.zip", { bytes: Buffer.alloc(4096, 2), type: "application/zip" });
  try {
    await page.goto(velmora.bridge.url);
    await listenToEvents(page);
    const openUrls = () => heardEvents(page, "open-url");

    await copy("  some words, not a link  ");
    await copy(`${first}\n`);
    await expect.poll(openUrls).toHaveLength(1);
    const window = await mainWindow(velmora.process.pid!);
    await waitForWindow(window, (s) => s.viewable, "shown for the link");
    // A page took the link and probed it (the window's own page or the test's, whichever heard
    // the event first).
    await expect.poll(() => server.seen.map((request) => request.path)).toContain("/first.zip");

    // Back in the tray, so the next copy comes from another program.
    await closeWindow(window);
    await waitForWindow(window, (s) => !s.viewable, "hidden");
    await copy(first);
    await copy("HTTPS://files.example.com/upper.zip");
    await copy("https://files.example.com/two.zip https://files.example.com/three.zip");
    await copy(second);
    await expect.poll(openUrls).toHaveLength(2);
    expect(await openUrls()).toEqual([
      { event: "open-url", payload: null },
      { event: "open-url", payload: null },
    ]);
    await expect.poll(() => server.seen.map((request) => request.path)).toContain("/second.zip");
  } finally {
    await server.stop();
    expect(await velmora.stop()).toEqual({ code: 0, signal: null });
  }
});
