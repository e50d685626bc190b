// The loopback HTTP scenario server of the native tests (tests/support/http/loopback_server.py:
// files of any size with ranges, throttled answers, file names from Content-Disposition),
// started for one test and stopped with it. It listens on 127.0.0.1 and 127.0.0.2.

import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const SERVER = path.resolve(__dirname, "../../support/http/loopback_server.py");

export class LoopbackServer {
  private constructor(
    private readonly child: ChildProcess,
    private readonly folder: string,
    readonly port: number,
  ) {}

  static async start(): Promise<LoopbackServer> {
    const folder = await mkdtemp(path.join(tmpdir(), "velmora-e2e-http-"));
    const portFile = path.join(folder, "port.json");
    const child = spawn("/usr/bin/python3", [SERVER, "--port-file", portFile], { stdio: "ignore" });
    const deadline = Date.now() + 10_000;
    for (;;) {
      const text = await readFile(portFile, "utf8").catch(() => null);
      if (text !== null) return new LoopbackServer(child, folder, (JSON.parse(text) as { port: number }).port);
      if (child.exitCode !== null || Date.now() > deadline) {
        child.kill();
        throw new Error("the loopback server did not start");
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // "http://127.0.0.1:<port>" followed by `target`.
  url(target: string): string {
    return `http://127.0.0.1:${this.port}${target}`;
  }

  // A file of `size` bytes saved as `name`; `rate` slows each answer to about that many bytes
  // per second.
  fileUrl(name: string, size: number, options: { rate?: number; tag?: string } = {}): string {
    const query = new URLSearchParams({ size: String(size), disposition: `attachment; filename="${name}"` });
    if (options.rate !== undefined) query.set("rate", String(options.rate));
    if (options.tag !== undefined) query.set("tag", options.tag);
    return this.url(`/file?${query.toString()}`);
  }

  async stop(): Promise<void> {
    this.child.kill();
    await rm(this.folder, { recursive: true, force: true });
  }
}
