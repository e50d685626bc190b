// What the fake desktop services (python3-dbusmock and the recording opener, started by
// tests/e2e/run) were asked. Each service appends one line per call to its log:
// "<unix time> <Method> <arguments>", the arguments as dbusmock prints them (strings in double
// quotes, lists in brackets); the opener's one method is Open, with the address.
// A DesktopCalls made at the start of a test sees only the calls made after that.

import { readFile, stat } from "node:fs/promises";
import path from "node:path";

export type DesktopService = "notifications" | "tray" | "file-manager" | "logind" | "opener";

const SERVICES: DesktopService[] = ["notifications", "tray", "file-manager", "logind", "opener"];

export interface DesktopCall {
  at: number;
  method: string;
  args: string;
}

export class DesktopCalls {
  private constructor(
    private readonly folder: string,
    private readonly start: Map<DesktopService, number>,
  ) {}

  static async fromNow(): Promise<DesktopCalls> {
    const folder = process.env.VELMORA_E2E_CALLS;
    if (!folder) throw new Error("VELMORA_E2E_CALLS is not set; run the tests through tests/e2e/run");
    const start = new Map<DesktopService, number>();
    for (const service of SERVICES) {
      start.set(service, await stat(path.join(folder, `${service}.log`)).then((s) => s.size, () => 0));
    }
    return new DesktopCalls(folder, start);
  }

  async calls(service: DesktopService, method?: string): Promise<DesktopCall[]> {
    const bytes = await readFile(path.join(this.folder, `${service}.log`)).catch(() => Buffer.alloc(0));
    const calls = parseCalls(bytes.subarray(this.start.get(service) ?? 0).toString("utf8"));
    return method === undefined ? calls : calls.filter((call) => call.method === method);
  }

  // Waits for the first call of `method` (that `matches`, when given).
  async waitForCall(
    service: DesktopService,
    method: string,
    matches: (call: DesktopCall) => boolean = () => true,
    timeoutMs = 10_000,
  ): Promise<DesktopCall> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = (await this.calls(service, method)).find(matches);
      if (found) return found;
      if (Date.now() > deadline) {
        const seen = (await this.calls(service)).map((call) => `${call.method} ${call.args}`);
        throw new Error(`${service} was not asked ${method} within ${timeoutMs / 1000} s; it was asked:\n${seen.join("\n")}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }
}

// A text argument that holds a line feed continues on the next line of the log.
export function parseCalls(text: string): DesktopCall[] {
  const calls: DesktopCall[] = [];
  for (const line of text.split("\n")) {
    const match = /^(\d+\.\d+) (\S+)(?: (.*))?$/.exec(line);
    if (match) {
      calls.push({ at: Number(match[1]), method: match[2]!, args: match[3] ?? "" });
    } else if (calls.length > 0 && line !== "") {
      calls[calls.length - 1]!.args += `\n${line}`;
    }
  }
  return calls;
}
