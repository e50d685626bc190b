// What the session's Secret Service (GNOME Keyring in tests/e2e/run) holds for one of the
// program's targets ("Velmora:proxy"), read with libsecret through Python, as another program
// on the desktop would.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

const LOOKUP = `
import json, sys
import gi
gi.require_version("Secret", "1")
from gi.repository import Secret
schema = Secret.Schema.new("com.orbelin.velmora.Credential", Secret.SchemaFlags.NONE,
                           {"target": Secret.SchemaAttributeType.STRING,
                            "user": Secret.SchemaAttributeType.STRING})
found = Secret.password_search_sync(schema, {"target": sys.argv[1]},
                                    Secret.SearchFlags.ALL | Secret.SearchFlags.UNLOCK | Secret.SearchFlags.LOAD_SECRETS, None)
print(json.dumps([{"user": item.get_attributes().get("user"), "secret": item.get_secret().get_text()}
                  for item in found]))
`;

export interface KeyringEntry {
  user: string;
  secret: string;
}

export async function keyringEntries(target: string): Promise<KeyringEntry[]> {
  const { stdout } = await promisify(execFile)("/usr/bin/python3", ["-c", LOOKUP, target]);
  return JSON.parse(stdout) as KeyringEntry[];
}
