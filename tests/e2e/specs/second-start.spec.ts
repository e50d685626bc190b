// A second start hands its work to the running program: a link opens in its window or downloads
// at once, a plain start brings its window to the front. The second process says what happened
// on the console and ends.

import { spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import path from "node:path";
import { invoke } from "../support/commands";
import type { DownloadInfo } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { closeWindow, mainWindow, waitForWindow } from "../support/desktop-tools";
import { FileServer } from "../support/file-server";
import { heardEvents, listenToEvents } from "../support/page-events";
import { secondStart } from "../support/second-start";
import { Velmora } from "../support/velmora";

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

// Two starts at one moment, as a script or a double click makes them: one becomes the program, the
// other hands it its link and ends; the store keeps both downloads under their own ids.
test("two starts at one moment make one program that keeps both links", async ({ page }, testInfo) => {
  const server = await FileServer.start();
  server.serve("/one.txt", { bytes: Buffer.from("first file\n".repeat(500)) });
  server.serve("/two.txt", { bytes: Buffer.from("second file\n".repeat(500)) });
  const folder = testInfo.outputPath();
  const home = path.join(folder, "home");
  for (const sub of [".config", ".local/share", ".cache", "Downloads"]) {
    await mkdir(path.join(home, sub), { recursive: true });
  }
  const runtimeDir = await mkdtemp("/tmp/velmora-run-");
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_RUNTIME_DIR: runtimeDir,
  };
  delete env.VELMORA_TEST_BRIDGE;
  delete env.VELMORA_PIPE;
  const startWith = (file: string) => {
    const child = spawn(process.env.VELMORA_BIN!, ["-a", `${server.origin}/${file}`, "--start"], { env });
    let stdout = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    const exited = new Promise<{ code: number | null; stdout: string }>((resolve) =>
      child.once("exit", (code) => resolve({ code, stdout })),
    );
    return { child, exited };
  };
  const starts = [startWith("one.txt"), startWith("two.txt")];
  let restarted: Velmora | undefined;
  try {
    const handed = await Promise.race(starts.map((start, index) => start.exited.then((end) => ({ ...end, index }))));
    expect(handed.code).toBe(0);
    expect(handed.stdout).toMatch(/^Downloading: (one|two)\.txt\n$/);
    const program = starts[1 - handed.index];
    for (const [file, text] of [["one.txt", "first file\n"], ["two.txt", "second file\n"]]) {
      await expect
        .poll(() => readFile(path.join(home, "Downloads", file), "utf8").catch(() => ""), { timeout: 20_000 })
        .toBe(text.repeat(500));
    }
    program.child.kill("SIGTERM");
    expect((await program.exited).code).toBe(0);

    restarted = await Velmora.start(folder, { runtimeDir });
    await page.goto(restarted.bridge.url);
    const downloads = await invoke<DownloadInfo[]>(page, "list_downloads");
    expect(downloads.map((download) => download.title).sort()).toEqual(["one.txt", "two.txt"]);
    expect(new Set(downloads.map((download) => download.id)).size).toBe(2);
  } finally {
    for (const start of starts) start.child.kill("SIGKILL");
    await restarted?.stop();
    await rm(runtimeDir, { recursive: true, force: true });
    await server.stop();
  }
});
