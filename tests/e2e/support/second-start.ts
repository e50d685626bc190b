// A second start of the program beside a running one: the same user, home and runtime folder,
// so it finds the first one's pipe. Its output and exit code are what a script would see.

import { execFile } from "node:child_process";
import path from "node:path";
import type { Velmora } from "./velmora";

export interface SecondStart {
  code: number | null;
  stdout: string;
  stderr: string;
}

export function secondStart(first: Velmora, args: string[]): Promise<SecondStart> {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: first.home,
    XDG_CONFIG_HOME: path.join(first.home, ".config"),
    XDG_DATA_HOME: path.join(first.home, ".local/share"),
    XDG_CACHE_HOME: path.join(first.home, ".cache"),
    XDG_RUNTIME_DIR: first.runtimeDir,
  };
  delete env.VELMORA_TEST_BRIDGE;
  return new Promise((resolve) => {
    execFile(process.env.VELMORA_BIN!, args, { env, timeout: 30_000 }, (error, stdout, stderr) => {
      const code = error && typeof (error as { code?: unknown }).code === "number" ? (error as { code: number }).code : error ? null : 0;
      resolve({ code, stdout, stderr });
    });
  });
}
