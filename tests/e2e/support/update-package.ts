// What the update journeys need besides a feed: a copy of the program in a folder of its own
// (the folder an update replaces), a key pair made for the run, and a signed package of a new
// version. The new version is VELMORA_NEW_BUILD_BIN, a small program that prints
// "Velmora 1.2.0" and its arguments and ends.

import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";

const MAKE_ARCHIVE = path.resolve(__dirname, "../../support/http/make_zip.py");

function tool(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through tests/e2e/run`);
  return value;
}

// `folder`/velmora/velmora: a copy of the program under test, which the update may replace.
export async function installedCopy(folder: string): Promise<string> {
  const program = path.join(folder, "velmora", "velmora");
  await mkdir(path.dirname(program), { recursive: true });
  await copyFile(tool("VELMORA_BIN"), program);
  execFileSync("chmod", ["0755", program]);
  return program;
}

export class SigningKey {
  private constructor(
    private readonly folder: string,
    readonly publicKey: string,
  ) {}

  static async make(folder: string): Promise<SigningKey> {
    await mkdir(folder, { recursive: true });
    const publicKey = execFileSync(tool("VELMORA_TEST_SIGN_BIN"), ["keygen", folder], { encoding: "utf8" }).trim();
    return new SigningKey(folder, publicKey);
  }

  // The .minisig text of `file`.
  sign(file: string): string {
    return execFileSync(tool("VELMORA_TEST_SIGN_BIN"), ["sign", this.folder, file], { encoding: "utf8" });
  }
}

export interface Package {
  file: string;
  bytes: Buffer;
}

// A tar.gz whose top holds the new version as `velmora`, beside a small text file.
export async function newVersionPackage(folder: string): Promise<Package> {
  await mkdir(folder, { recursive: true });
  const entries = path.join(folder, "entries.json");
  await writeFile(
    entries,
    JSON.stringify([
      { name: "velmora", file: tool("VELMORA_NEW_BUILD_BIN"), mode: 0o755 },
      { name: "README.txt", text: "Velmora 1.2.0\n" },
    ]),
  );
  const file = path.join(folder, "velmora-1.2.0-linux-x86_64.tar.gz");
  execFileSync("/usr/bin/python3", [MAKE_ARCHIVE, file, entries]);
  return { file, bytes: await readFile(file) };
}

// The manifest the feed serves.
export function manifest(version: string, url: string, signature: string, notes: string | null = "Faster queues."): string {
  return JSON.stringify({ version, notes, pub_date: "2025-06-01T12:00:00Z", platforms: { "linux-x86_64": { url, signature } } });
}

// The SHA-256 of a file: programs are far too big to compare byte for byte in an expectation.
export async function digest(file: string): Promise<string> {
  return createHash("sha256").update(await readFile(file)).digest("hex");
}
