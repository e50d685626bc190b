// The browser extension's way in: velmora_host, started the way a browser starts it, carries the
// extension's frames to the running program and its answers back. The program notes that an
// extension connected; an `add` from the browser never gets through. A link the user sends
// opens in the window; a download the extension catches is saved at once when so set.

import { spawn, type ChildProcess } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { PageEvents } from "../support/commands";
import { seedSettings } from "../support/desktop-tools";
import { FileServer, fileBytes, sha256 } from "../support/file-server";
import { expect, test } from "../support/fixtures";
import type { Velmora } from "../support/velmora";

// The browser's side of native messaging, with a codec of its own: a 32-bit little-endian
// length, then the UTF-8 JSON text.
class Extension {
  private received = Buffer.alloc(0);
  private readonly exited: Promise<number | null>;

  private constructor(private readonly host: ChildProcess) {
    host.stdout!.on("data", (data: Buffer) => {
      this.received = Buffer.concat([this.received, data]);
    });
    this.exited = new Promise((resolve) => host.once("exit", (code) => resolve(code)));
  }

  // velmora_host as the browser runs it, for the same user, home and runtime folder as `velmora`.
  static start(velmora: Velmora): Extension {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: velmora.home,
      XDG_CONFIG_HOME: path.join(velmora.home, ".config"),
      XDG_DATA_HOME: path.join(velmora.home, ".local/share"),
      XDG_CACHE_HOME: path.join(velmora.home, ".cache"),
      XDG_RUNTIME_DIR: velmora.runtimeDir,
    };
    delete env.VELMORA_TEST_BRIDGE;
    delete env.VELMORA_PIPE;
    const program = process.env.VELMORA_HOST_BIN;
    if (!program) throw new Error("VELMORA_HOST_BIN is not set; run the tests through tests/e2e/run");
    return new Extension(spawn(program, ["chrome-extension://velmora/"], { env, stdio: ["pipe", "pipe", "inherit"] }));
  }

  send(message: object): void {
    const body = Buffer.from(JSON.stringify(message), "utf8");
    const length = Buffer.alloc(4);
    length.writeUInt32LE(body.length);
    this.host.stdin!.write(Buffer.concat([length, body]));
  }

  // The next message from the host.
  async next(): Promise<unknown> {
    let message: unknown;
    await expect
      .poll(() => {
        if (this.received.length < 4) return false;
        const length = this.received.readUInt32LE(0);
        if (this.received.length < 4 + length) return false;
        message = JSON.parse(this.received.subarray(4, 4 + length).toString("utf8"));
        this.received = this.received.subarray(4 + length);
        return true;
      }, { message: "no message came from velmora_host", timeout: 20_000, intervals: [25] })
      .toBe(true);
    return message;
  }

  // The next message of that type; the others before it are passed over.
  async nextOfType(type: string): Promise<Record<string, unknown>> {
    for (;;) {
      const message = (await this.next()) as Record<string, unknown>;
      if (message.type === type) return message;
    }
  }

  // Closes the connection as a browser does; the host's exit code.
  async close(): Promise<number | null> {
    this.host.stdin!.end();
    return this.exited;
  }
}

test("the extension reaches the running program through velmora_host", async ({ velmora, appPage }) => {
  const events = await PageEvents.listen(appPage);
  // Until an extension connects, the window opens with the card that guides the user to add one.
  const card = appPage.getByRole("region", { name: "Connect your browser" });
  await expect(card).toBeVisible();

  const extension = Extension.start(velmora);
  extension.send({ type: "ping", id: 7, version: 1 });
  expect(await extension.next()).toMatchObject({
    type: "pong",
    id: 7,
    version: 1,
    appVersion: "1.1.1",
    catchRules: { enabled: true, minSize: 0, skipSites: [] },
  });
  await events.waitFor("extension-connected");
  await expect(card).toBeHidden();
  await expect(appPage.getByText("✓ The browser extension is connected.")).toBeVisible();

  // An add would open its link in the window; from the browser it never arrives, and gets no
  // answer: the next answer is the next ping's.
  extension.send({ type: "add", id: 8, url: "https://example.com/file.zip", folder: null, start: false });
  extension.send({ type: "ping", id: 9, version: 1 });
  expect(await extension.next()).toMatchObject({ type: "pong", id: 9 });
  expect(await events.count("open-url")).toBe(0);
  expect(await events.count("extension-connected")).toBe(1);

  expect(await extension.close()).toBe(0);
});

// Two pages hear every open-url: the window's own and the test's; whichever takes the link first
// probes it, so its request to the server shows that it reached a page.
const probed = (server: FileServer, path: string) => server.seen.some((request) => request.path === path);

test.describe("with caught downloads taken over at once", () => {
  test.use({ startOptions: { prepare: (home) => seedSettings(home, { catchAsk: false }) } });

  test("a sent link opens in the window and a caught download saves at once", async ({ velmora, appPage }) => {
    const server = await FileServer.start();
    const bytes = fileBytes(300 * 1024);
    server.serve("/manual.pdf", { bytes: Buffer.from("%PDF-1.4\n".repeat(50)), type: "application/pdf" });
    const caught = server.serve("/setup-2.4.zip", { bytes, type: "application/zip" });
    const extension = Extension.start(velmora);
    try {
      extension.send({ type: "sendUrl", id: 1, url: `${server.origin}/manual.pdf`, pageUrl: "https://docs.example.com/" });
      expect(await extension.next()).toEqual({ type: "opened", id: 1 });
      await expect.poll(() => probed(server, "/manual.pdf")).toBe(true);

      extension.send({ type: "catch", id: 2, url: caught, pageUrl: "https://example.com/get", fileName: "setup-2.4.zip", size: bytes.length });
      // The download's states follow its answer; the extension hears it finish.
      expect(await extension.nextOfType("caught")).toMatchObject({ id: 2, taken: true });
      let status: Record<string, unknown>;
      do status = await extension.nextOfType("status");
      while (status.state !== "done");
      await appPage.getByRole("row", { name: /setup-2\.4\.zip/ }).click();
      await expect(appPage.getByRole("region", { name: "Download details" }).getByText("Done", { exact: true })).toBeVisible({ timeout: 20_000 });
      expect(sha256(await readFile(path.join(velmora.home, "setup-2.4.zip")))).toBe(sha256(bytes));
      expect(await extension.close()).toBe(0);
    } finally {
      await server.stop();
    }
  });
});
