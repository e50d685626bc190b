// Writes a program store (velmora.db in the data folder) before the program starts, the way a
// program that ran before would have left it: download rows and, when given, the settings row.

import { execFileSync } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";

export interface StoredDownload {
  info: Record<string, unknown>;
  job: Record<string, unknown>;
}

const WRITE = `
import json, sqlite3, sys
data = json.load(sys.stdin)
db = sqlite3.connect(data["path"])
db.execute("CREATE TABLE IF NOT EXISTS downloads (id INTEGER PRIMARY KEY, info TEXT NOT NULL, job TEXT NOT NULL, queue_pos INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT (unixepoch()))")
db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
for row in data["downloads"]:
    info = row["info"]
    db.execute("INSERT INTO downloads (id, info, job, queue_pos) VALUES (?, ?, ?, ?)",
               (info["id"], json.dumps(info), json.dumps(row["job"]), info["queuePos"]))
if data["settings"] is not None:
    db.execute("INSERT INTO settings (key, value) VALUES ('settings', ?)", (json.dumps(data["settings"]),))
db.commit()
db.close()
`;

// The data folder of a program whose home is `home` (see Velmora.dataDir).
export function dataFolder(home: string): string {
  return path.join(home, ".local/share/com.orbelin.velmora");
}

export async function writeStore(
  home: string,
  downloads: StoredDownload[],
  settings: Record<string, unknown> | null = null,
): Promise<void> {
  const folder = dataFolder(home);
  await mkdir(folder, { recursive: true, mode: 0o700 });
  execFileSync("/usr/bin/python3", ["-c", WRITE], {
    input: JSON.stringify({ path: path.join(folder, "velmora.db"), downloads, settings }),
  });
}

// A finished or stopped plain-file download as the program stores it.
export function storedFile(info: {
  id: number;
  title: string;
  url: string;
  ext: string;
  state: string;
  total: number;
  createdAt: number;
  category?: string;
  pageUrl?: string | null;
  error?: string | null;
  // A queue that does not run leaves a queued download waiting; "main" runs from the start.
  queue?: string;
}): StoredDownload {
  const done = info.state === "done";
  const dir = "/home/user/Downloads";
  return {
    info: {
      id: info.id,
      title: info.title,
      url: info.url,
      label: "file",
      ext: info.ext,
      dir,
      state: info.state,
      progress: done ? 1 : 0.25,
      downloaded: done ? info.total : Math.floor(info.total / 4),
      total: info.total,
      speed: null,
      eta: null,
      part: 1,
      parts: 1,
      file: done ? `${dir}/${info.title}` : null,
      error: info.error ?? null,
      warning: null,
      engine: "file",
      segments: null,
      connections: null,
      createdAt: info.createdAt,
      queuePos: info.id,
      finishedAt: done ? info.createdAt + 60_000 : null,
      pageUrl: info.pageUrl ?? null,
      log: [{ at: info.createdAt, text: "Waiting in the queue" }],
      category: info.category ?? "",
      queue: info.queue ?? "main",
      speedLimitKbps: 0,
    },
    job: {
      type: "file",
      dir,
      file_name: info.title,
      engine: {
        url: info.url,
        headers: [],
        part_path: `${dir}/${info.title}.vlpart`,
        total: info.total,
        ranges: true,
        validator: null,
        segments: [],
        connections: 8,
      },
    },
  };
}

const READ_SETTINGS = `
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
row = db.execute("SELECT value FROM settings WHERE key = 'settings'").fetchone()
print(row[0] if row else "null")
`;

// The settings row the program stored, parsed; null when there is none.
export function readStoredSettings(home: string): Record<string, unknown> | null {
  const text = execFileSync("/usr/bin/python3", ["-c", READ_SETTINGS, path.join(dataFolder(home), "velmora.db")], { encoding: "utf8" });
  return JSON.parse(text) as Record<string, unknown> | null;
}

const READ_DOWNLOADS = `
import json, sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
print(json.dumps([json.loads(info) for (info,) in db.execute("SELECT info FROM downloads ORDER BY id")]))
`;

// The download rows the program stored (their `info`), by id.
export function readStoredDownloads(home: string): Record<string, unknown>[] {
  const text = execFileSync("/usr/bin/python3", ["-c", READ_DOWNLOADS, path.join(dataFolder(home), "velmora.db")], {
    encoding: "utf8",
    maxBuffer: 1 << 30,
  });
  return JSON.parse(text) as Record<string, unknown>[];
}
