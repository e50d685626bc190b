// The scripted server of the native tests (tests/support/http/release_feed.py) for one test:
// over HTTPS with a certificate authority of its own (ca.pem, which the program is told to trust
// through its test variable) for the update feed, or over plain HTTP (`plain`) for the services
// the journeys stand in for (change notes, problem reports). A test says what each path (with
// its query) answers and reads back the requests it got.

import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, readFile, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const SCRIPT = path.resolve(__dirname, "../../support/http/release_feed.py");

export interface Answer {
  status?: number;
  cutAt?: number;
}

export interface ServedRequest {
  method: string;
  path: string;
  body?: string;
  type?: string | null;
}

export class ScriptedServer {
  private readonly routes: Record<string, { body: string; status: number; cut_at?: number }> = {};
  private bodies = 0;

  private constructor(
    private readonly child: ChildProcess,
    readonly folder: string,
    readonly port: number,
    private readonly scheme: string,
  ) {}

  static async start({ plain = false }: { plain?: boolean } = {}): Promise<ScriptedServer> {
    const folder = await mkdtemp(path.join(tmpdir(), "velmora-e2e-feed-"));
    const portFile = path.join(folder, "port.json");
    const args = [SCRIPT, "--folder", folder, "--port-file", portFile, ...(plain ? ["--plain"] : [])];
    const child = spawn("/usr/bin/python3", args, { stdio: "ignore" });
    const deadline = Date.now() + 20_000;
    for (;;) {
      const text = await readFile(portFile, "utf8").catch(() => null);
      if (text !== null) {
        const { port } = JSON.parse(text) as { port: number };
        return new ScriptedServer(child, folder, port, plain ? "http" : "https");
      }
      if (child.exitCode !== null || Date.now() > deadline) {
        child.kill();
        throw new Error("the scripted server did not start");
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // The base address, and what the program must trust for it.
  get base(): string {
    return `${this.scheme}://127.0.0.1:${this.port}`;
  }
  get caFile(): string {
    return path.join(this.folder, "ca.pem");
  }
  url(target: string): string {
    return `${this.base}${target}`;
  }

  // From now on `target` answers `body` (text or bytes).
  async serve(target: string, body: string | Buffer, answer: Answer = {}): Promise<void> {
    const name = `body${++this.bodies}`;
    await writeFile(path.join(this.folder, name), body);
    this.routes[target] = { body: name, status: answer.status ?? 200, ...(answer.cutAt !== undefined ? { cut_at: answer.cutAt } : {}) };
    const routes = path.join(this.folder, "routes.json");
    await writeFile(`${routes}.tmp`, JSON.stringify(this.routes));
    await rename(`${routes}.tmp`, routes);
  }

  async requests(): Promise<ServedRequest[]> {
    const text = await readFile(path.join(this.folder, "requests.jsonl"), "utf8").catch(() => "");
    return text
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => JSON.parse(line) as ServedRequest);
  }

  async stop(): Promise<void> {
    this.child.kill();
    await rm(this.folder, { recursive: true, force: true });
  }
}
