// Settings saved through the commands, with a proxy password: the password goes to the
// desktop's secret store and nowhere else the program writes, and an empty one removes it.
// The same save through the settings dialog is settings-dialog.spec.ts; the dialog never sends
// an empty password (an empty field keeps the stored one), so that removal is the commands'.

import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { randomBytes } from "node:crypto";
import { invoke } from "../support/commands";
import { expect, test } from "../support/fixtures";
import { keyringEntries } from "../support/keyring";

interface Settings {
  proxy: { mode: string; host: string; port: number; user: string };
  connections: number;
  [key: string]: unknown;
}

// Every file below `folder`.
async function filesBelow(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { withFileTypes: true, recursive: true });
  return entries.filter((e) => e.isFile()).map((e) => path.join(e.parentPath ?? e.path, e.name));
}

test("a proxy password is kept in the keyring only", async ({ appPage, velmora }) => {
  const password = `pw-${randomBytes(8).toString("hex")}`;
  const settings = await invoke<Settings>(appPage, "get_settings");
  settings.proxy = { mode: "http", host: "127.0.0.1", port: 3128, user: "e2e-user" };
  settings.connections = 40;
  const applied = await invoke<Settings>(appPage, "set_settings", { settings });
  expect(applied.proxy).toEqual(settings.proxy);
  expect(applied.connections).toBe(16);

  expect(await invoke(appPage, "set_proxy_password", { password })).toBeNull();
  expect(await invoke(appPage, "has_proxy_password")).toBe(true);
  expect(await keyringEntries("Velmora:proxy")).toEqual([{ user: "e2e-user", secret: password }]);
  expect(JSON.stringify(await invoke(appPage, "get_settings"))).not.toContain(password);

  // Neither the database, nor the log, nor any other file of the program holds it.
  const files = await filesBelow(velmora.home);
  expect(files.map((f) => path.basename(f))).toEqual(expect.arrayContaining(["velmora.db", "velmora.log"]));
  for (const file of files) {
    expect((await readFile(file)).includes(password), file).toBe(false);
  }

  expect(await invoke(appPage, "set_proxy_password", { password: "" })).toBeNull();
  expect(await invoke(appPage, "has_proxy_password")).toBe(false);
  expect(await keyringEntries("Velmora:proxy")).toEqual([]);
});
