// A plain file server on loopback (Python's http.server) over a folder of the given files.

import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";

export async function serveFolder(files: Record<string, string>): Promise<{ url: string; server: ChildProcess }> {
  const folder = await mkdtemp(path.join(os.tmpdir(), "velmora-files-"));
  for (const [name, text] of Object.entries(files)) await writeFile(path.join(folder, name), text);
  const server = spawn("/usr/bin/python3", ["-m", "http.server", "--bind", "127.0.0.1", "0"], {
    cwd: folder,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const port = await new Promise<string>((resolve) => {
    server.stdout!.on("data", (data) => {
      const match = /port (\d+)/.exec(String(data));
      if (match) resolve(match[1]!);
    });
  });
  return { url: `http://127.0.0.1:${port}`, server };
}
