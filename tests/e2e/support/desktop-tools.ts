// What a user sees of the program outside its page: its window on the private X server (through
// xdotool, xwininfo, xprop and wmctrl), its tray item and menu on the session bus (through
// gdbus), and its store, seeded before a start (through Python's sqlite3).

import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";

const exec = promisify(execFile);

export async function run(program: string, args: string[]): Promise<string> {
  const { stdout } = await exec(program, args, { encoding: "utf8" });
  return stdout;
}

async function poll<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`${what} within ${timeoutMs / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The program's main window, titled exactly "Velmora", mapped or not. (xdotool's name match
// ignores case, and the toolkit's hidden leader window is called "velmora".)
export async function mainWindow(pid: number): Promise<string> {
  return poll("no Velmora window appeared", async () => {
    const ids = (await run("xdotool", ["search", "--pid", String(pid), "--name", "^Velmora$"])).trim().split("\n");
    for (const id of ids.filter((id) => id !== "")) {
      if ((await run("xprop", ["-id", id, "WM_NAME"])).includes('"Velmora"')) return id;
    }
    return undefined;
  });
}

// The program's windows that are on screen now.
export async function visibleWindows(pid: number): Promise<string[]> {
  const out = await run("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "."]).catch(() => "");
  return out.split("\n").filter((id) => id !== "");
}

export async function windowState(id: string): Promise<{ viewable: boolean; width: number; height: number; iconic: boolean }> {
  const info = await run("xwininfo", ["-id", id]);
  const wmState = await run("xprop", ["-id", id, "WM_STATE"]).catch(() => "");
  return {
    viewable: /Map State: IsViewable/.test(info),
    width: Number(/Width: (\d+)/.exec(info)?.[1]),
    height: Number(/Height: (\d+)/.exec(info)?.[1]),
    iconic: /window state: Iconic/.test(wmState),
  };
}

export async function waitForWindow(id: string, wanted: (s: Awaited<ReturnType<typeof windowState>>) => boolean, what: string) {
  return poll(`the window was not ${what}`, async () => {
    const state = await windowState(id);
    return wanted(state) ? state : undefined;
  });
}

// Asks the window manager to close the window, as its close button does.
export async function closeWindow(id: string): Promise<void> {
  await run("wmctrl", ["-i", "-c", `0x${Number(id).toString(16)}`]);
}

// Resizes through the window manager, as a user dragging its border would.
export async function resizeWindow(id: string, width: number, height: number): Promise<void> {
  await run("xdotool", ["windowsize", "--sync", id, String(width), String(height)]).catch(() => undefined);
}

export function trayName(pid: number): string {
  return `org.kde.StatusNotifierItem-${pid}-1`;
}

export async function gdbusCall(dest: string, objectPath: string, method: string, ...args: string[]): Promise<string> {
  return run("gdbus", ["call", "--session", "--dest", dest, "--object-path", objectPath, "--method", method, ...args]);
}

export async function trayProperty(pid: number, name: string): Promise<string> {
  return gdbusCall(trayName(pid), "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name);
}

// The labels of the tray menu's items in order, "-" for a separator, and their ids.
export async function trayMenu(pid: number): Promise<{ labels: string[]; ids: number[] }> {
  const layout = await gdbusCall(trayName(pid), "/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []");
  const labels: string[] = [];
  const ids: number[] = [];
  for (const match of layout.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)) {
    const props = match[2]!;
    ids.push(Number(match[1]));
    labels.push(/'type': <'separator'>/.test(props) ? "-" : (/'label': <'([^']*)'>/.exec(props)?.[1] ?? "?"));
  }
  return { labels, ids };
}

export async function clickTrayItem(pid: number, id: number): Promise<void> {
  await gdbusCall(trayName(pid), "/MenuBar", "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");
}

// The settings row a start will read: `settings` holds the keys to set (the two required ones
// are added).
export async function seedSettings(home: string, settings: Record<string, unknown>): Promise<void> {
  const data = path.join(home, ".local/share/com.orbelin.velmora");
  await mkdir(data, { recursive: true, mode: 0o700 });
  const value = JSON.stringify({ connections: 8, maxConcurrent: 3, ...settings });
  await run("/usr/bin/python3", [
    "-c",
    "import sqlite3, sys\n" +
      "db = sqlite3.connect(sys.argv[1])\n" +
      "db.execute('CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)')\n" +
      "db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', ('settings', sys.argv[2]))\n" +
      "db.commit()\n",
    path.join(data, "velmora.db"),
    value,
  ]);
}
