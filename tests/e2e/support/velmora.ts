// One real velmora for one test: private home and XDG folders, the test bridge switched on,
// its output kept in files. Stopped with SIGTERM, on which the program quits cleanly.

import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, openSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, stat } from "node:fs/promises";
import path from "node:path";

export interface BridgeInfo {
  url: string;
  port: number;
  token: string;
}

export interface ExitStatus {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export interface StartOptions {
  // The program to start; VELMORA_BIN when not given.
  program?: string;
  args?: string[];
  // Added to (or, with undefined, removed from) the program's environment.
  env?: Record<string, string | undefined>;
  // How long the program may take to bring its test bridge up.
  startTimeoutMs?: number;
  // Runs after the private home exists and before the program starts (to seed its store).
  prepare?: (home: string) => Promise<void>;
  // The runtime folder of a program that ran before (and left its pipe's socket there).
  runtimeDir?: string;
}

const STOP_TIMEOUT_MS = 15_000;

const PROXY_VARIABLES = ["http_proxy", "https_proxy", "all_proxy", "no_proxy"].flatMap((name) => [
  name,
  name.toUpperCase(),
]);

export class Velmora {
  private constructor(
    readonly process: ChildProcess,
    readonly exited: Promise<ExitStatus>,
    readonly folder: string,
    readonly home: string,
    readonly runtimeDir: string,
    readonly bridge: BridgeInfo,
  ) {}

  // The data folder: database, log, crash record.
  get dataDir(): string {
    return path.join(this.home, ".local/share/com.orbelin.velmora");
  }

  get stdoutPath(): string {
    return path.join(this.folder, "velmora.stdout.log");
  }

  get stderrPath(): string {
    return path.join(this.folder, "velmora.stderr.log");
  }

  // Starts the program with everything private under `folder` and waits for its test bridge.
  static async start(folder: string, options: StartOptions = {}): Promise<Velmora> {
    const program = options.program ?? process.env.VELMORA_BIN;
    if (!program) throw new Error("VELMORA_BIN is not set; run the tests through tests/e2e/run");
    const home = path.join(folder, "home");
    // No Downloads folder, as in many a fresh account: a test that wants one makes it in `prepare`.
    for (const sub of [".config", ".local/share", ".cache"]) {
      await mkdir(path.join(home, sub), { recursive: true });
    }
    await options.prepare?.(home);
    // The pipe's socket lives here: a short path, as socket paths must be.
    const runtimeDir = options.runtimeDir ?? (await mkdtemp("/tmp/velmora-run-"));
    const bridgeFile = path.join(folder, "bridge.json");
    // A program started again in the same folder must not be found through its predecessor's file.
    await rm(bridgeFile, { force: true });

    const env: Record<string, string | undefined> = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_DATA_HOME: path.join(home, ".local/share"),
      XDG_CACHE_HOME: path.join(home, ".cache"),
      XDG_RUNTIME_DIR: runtimeDir,
      VELMORA_TEST_BRIDGE: bridgeFile,
      VELMORA_PIPE: undefined,
      USERPROFILE: undefined,
      // The tests' servers are on loopback: no proxy of the machine's stands in between.
      ...Object.fromEntries(PROXY_VARIABLES.map((name) => [name, undefined])),
      ...options.env,
    };
    for (const key of Object.keys(env)) if (env[key] === undefined) delete env[key];

    const out = openSync(path.join(folder, "velmora.stdout.log"), "w");
    const err = openSync(path.join(folder, "velmora.stderr.log"), "w");
    const child = spawn(program, options.args ?? [], {
      env: env as NodeJS.ProcessEnv,
      stdio: ["ignore", out, err],
      detached: true, // its own process group, so nothing it leaves behind survives stop()
    });
    closeSync(out);
    closeSync(err);
    const exited = new Promise<ExitStatus>((resolve) => {
      child.once("exit", (code, signal) => resolve({ code, signal }));
      child.once("error", () => resolve({ code: null, signal: null }));
    });

    let bridge: BridgeInfo;
    try {
      bridge = await waitForBridge(bridgeFile, exited, options.startTimeoutMs ?? 20_000);
    } catch (error) {
      await stopProcess(child, exited);
      await rm(runtimeDir, { recursive: true, force: true });
      const stderr = await readFile(path.join(folder, "velmora.stderr.log"), "utf8").catch(() => "");
      throw new Error(`${(error as Error).message}\nvelmora's error output:\n${stderr}`);
    }
    return new Velmora(child, exited, folder, home, runtimeDir, bridge);
  }

  // SIGTERM, then the exit status once the program has quit.
  async stop(): Promise<ExitStatus> {
    try {
      return await stopProcess(this.process, this.exited);
    } finally {
      await rm(this.runtimeDir, { recursive: true, force: true });
    }
  }

  // SIGKILL to the program and all it started, as a crash or a power cut ends it: nothing runs
  // on the way out. The runtime folder stays, with whatever the program left in it.
  async kill(): Promise<ExitStatus> {
    killGroup(this.process);
    return this.exited;
  }

  async stderr(): Promise<string> {
    return readFile(this.stderrPath, "utf8").catch(() => "");
  }
}

async function stopProcess(child: ChildProcess, exited: Promise<ExitStatus>): Promise<ExitStatus> {
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
  const status = await Promise.race([exited, delay(STOP_TIMEOUT_MS).then(() => null)]);
  killGroup(child);
  if (status === null) {
    await exited;
    throw new Error(`velmora did not quit within ${STOP_TIMEOUT_MS / 1000} s of SIGTERM; it was killed`);
  }
  return status;
}

function killGroup(child: ChildProcess): void {
  if (child.pid === undefined) return;
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // the group is gone already
  }
}

// The program writes the file (to a temporary name, then renamed) once its bridge listens.
async function waitForBridge(file: string, exited: Promise<ExitStatus>, timeoutMs: number): Promise<BridgeInfo> {
  let status: ExitStatus | null = null;
  void exited.then((s) => (status = s));
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const text = await readFile(file, "utf8").catch(() => null);
    if (text !== null) {
      const mode = (await stat(file)).mode & 0o777;
      if (mode !== 0o600) throw new Error(`The test bridge file has mode ${mode.toString(8)}, not 600`);
      return readBridge(text);
    }
    if (status !== null) {
      const { code, signal } = status;
      throw new Error(`velmora ended (code ${code}, signal ${signal}) before its test bridge was up`);
    }
    if (Date.now() > deadline) {
      throw new Error(`velmora did not write ${file} within ${timeoutMs / 1000} s`);
    }
    await delay(25);
  }
}

function readBridge(text: string): BridgeInfo {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(`The test bridge file is not JSON: ${text}`);
  }
  const { url, port, token } = (value ?? {}) as Partial<BridgeInfo>;
  if (typeof port !== "number" || typeof token !== "string" || !/^[0-9a-fA-F]{64}$/.test(token)) {
    throw new Error(`The test bridge file lacks a port or a 64-digit hex token: ${text}`);
  }
  if (url !== `http://127.0.0.1:${port}/?token=${token}`) {
    throw new Error(`The test bridge file's url does not match its port and token: ${text}`);
  }
  return { url, port, token };
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
