// The browser extension's way in: velmora_host, started the way a browser starts it, carries the
// extension's frames to the running program and its answers back. The program notes that an
// extension connected; an `add` from the browser never gets through.

import { spawn, type ChildProcess } from "node:child_process";
import path from "node:path";
import { invoke, PageEvents } from "../support/commands";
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

  // Closes the connection as a browser does; the host's exit code.
  async close(): Promise<number | null> {
    this.host.stdin!.end();
    return this.exited;
  }
}

test("the extension reaches the running program through velmora_host", async ({ velmora, appPage }) => {
  const events = await PageEvents.listen(appPage);
  expect(await invoke(appPage, "extension_info")).toMatchObject({ connected: false });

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
  expect(await invoke(appPage, "extension_info")).toMatchObject({ connected: true });

  // An add would open its link in the window; from the browser it never arrives, and gets no
  // answer: the next answer is the next ping's.
  extension.send({ type: "add", id: 8, url: "https://example.com/file.zip", folder: null, start: false });
  extension.send({ type: "ping", id: 9, version: 1 });
  expect(await extension.next()).toMatchObject({ type: "pong", id: 9 });
  expect(await events.count("open-url")).toBe(0);
  expect(await events.count("extension-connected")).toBe(1);

  expect(await extension.close()).toBe(0);
});
