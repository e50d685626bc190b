// Finished and failed downloads raise one desktop notification each while the user is not
// looking at the window, and none while the window is shown and focused.

import { expect, test } from "../support/fixtures";
import { FileServer } from "../support/file-server";
import { secondStart } from "../support/second-start";
import { Velmora } from "../support/velmora";

test("a download that finishes with the window in the tray says so once", async ({ desktop }, testInfo) => {
  const server = await FileServer.start();
  server.serve("/notes.txt", { bytes: Buffer.from("a few notes\n") });
  const url = server.origin;
  const velmora = await Velmora.start(testInfo.outputPath("app"), { args: ["--minimized"] });
  try {
    expect((await secondStart(velmora, ["-a", `${url}/notes.txt`, "-s"])).stdout).toBe("Downloading: notes.txt\n");
    const done = await desktop.waitForCall("notifications", "Notify");
    expect(done.args).toContain('"Downloaded"');
    expect(done.args).toContain('"notes.txt"');
    expect(await desktop.calls("notifications", "Notify")).toHaveLength(1);
  } finally {
    await server.stop();
    expect(await velmora.stop()).toEqual({ code: 0, signal: null });
  }
});

test("nothing is raised while the window is shown and focused", async ({ velmora, desktop }) => {
  const server = await FileServer.start();
  server.serve("/quiet.txt", { bytes: Buffer.from("shh\n") });
  const url = server.origin;
  try {
    expect((await secondStart(velmora, ["-a", `${url}/quiet.txt`, "-s"])).code).toBe(0);
    const saved = `${velmora.home}/quiet.txt`;
    await expect.poll(async () => (await import("node:fs/promises")).readFile(saved, "utf8").catch(() => "")).toBe("shh\n");
    // The notification would be raised with the change to done, before the file is in place.
    expect(await desktop.calls("notifications", "Notify")).toHaveLength(0);
  } finally {
    await server.stop();
  }
});
