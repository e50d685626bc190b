// A loopback web server for the journeys: serves generated files with byte ranges and a strong
// validator, can hold each connection to a rate (so a download stays running long enough to
// be paused), can hold an answer back until the test lets it go, and can ask for an HTTP Basic
// login. Listens on 127.0.0.1 unless told another loopback address. Records every request it
// answered.

import { createHash } from "node:crypto";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

export interface ServedFile {
  bytes: Buffer;
  // Bytes per second per connection; unlimited when absent.
  rate?: number;
  // "user:password" the server asks for with 401 until a request carries it.
  login?: string;
  type?: string;
  // The answer waits until this settles.
  held?: Promise<void>;
}

export interface SeenRequest {
  path: string;
  range: string | undefined;
  authorized: boolean;
}

export class FileServer {
  readonly seen: SeenRequest[] = [];
  private readonly files = new Map<string, ServedFile>();

  private constructor(
    private readonly server: Server,
    readonly origin: string,
  ) {}

  static async start(host = "127.0.0.1"): Promise<FileServer> {
    let self: FileServer | undefined;
    const server = createServer((request, response) => self!.answer(request, response));
    await new Promise<void>((resolve) => server.listen(0, host, resolve));
    const address = server.address();
    if (address === null || typeof address === "string") throw new Error("The file server has no port");
    self = new FileServer(server, `http://${host}:${address.port}`);
    return self;
  }

  // Serves `file` at `path` and returns its address.
  serve(path: string, file: ServedFile): string {
    this.files.set(path, file);
    return this.origin + path;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  private answer(request: IncomingMessage, response: ServerResponse): void {
    const path = new URL(request.url ?? "/", this.origin).pathname;
    const file = this.files.get(path);
    const expected = file?.login === undefined ? undefined : `Basic ${Buffer.from(file.login).toString("base64")}`;
    const authorized = expected === undefined || request.headers.authorization === expected;
    this.seen.push({ path, range: request.headers.range, authorized });
    if (file?.held) {
      void file.held.then(() => this.reply(request, response, file, authorized));
      return;
    }
    this.reply(request, response, file, authorized);
  }

  private reply(request: IncomingMessage, response: ServerResponse, file: ServedFile | undefined, authorized: boolean): void {
    if (!file) {
      response.writeHead(404, { "content-type": "text/plain" }).end("Not found");
      return;
    }
    if (!authorized) {
      response.writeHead(401, { "www-authenticate": 'Basic realm="files"', "content-type": "text/plain" }).end("Log in");
      return;
    }
    const size = file.bytes.length;
    const etag = `"${createHash("sha256").update(file.bytes).digest("hex").slice(0, 16)}"`;
    const headers: Record<string, string | number> = {
      "accept-ranges": "bytes",
      etag,
      "content-type": file.type ?? "application/octet-stream",
    };
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? "");
    let start = 0;
    let end = size - 1;
    let status = 200;
    if (range) {
      start = Number(range[1]);
      end = range[2] === "" ? size - 1 : Math.min(Number(range[2]), size - 1);
      if (start >= size || start > end) {
        response.writeHead(416, { "content-range": `bytes */${size}` }).end();
        return;
      }
      status = 206;
      headers["content-range"] = `bytes ${start}-${end}/${size}`;
    }
    headers["content-length"] = end - start + 1;
    response.writeHead(status, headers);
    if (request.method === "HEAD") {
      response.end();
      return;
    }
    this.send(response, file.bytes.subarray(start, end + 1), file.rate);
  }

  // Sends the body in slices of a tenth of a second's worth, so a rate holds per connection.
  private send(response: ServerResponse, body: Buffer, rate: number | undefined): void {
    if (rate === undefined) {
      response.end(body);
      return;
    }
    const slice = Math.max(1, Math.floor(rate / 10));
    let offset = 0;
    const next = () => {
      if (response.destroyed) return;
      const chunk = body.subarray(offset, offset + slice);
      offset += chunk.length;
      if (offset >= body.length) {
        response.end(chunk);
        return;
      }
      response.write(chunk);
      setTimeout(next, 100);
    };
    next();
  }
}

// Bytes that differ from place to place, so a misplaced piece shows in the file's digest.
export function fileBytes(size: number): Buffer {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 0xff;
  return bytes;
}

export function sha256(bytes: Buffer): string {
  return createHash("sha256").update(bytes).digest("hex");
}
