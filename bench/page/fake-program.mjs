// The page without the program, for the page benchmark: the built page served from a loopback
// HTTP server, its commands answered by handlers in this process and its events sent down a
// WebSocket that Playwright stands in for. The page runs exactly as under the test bridge.

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

export async function servePage(dist) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const file = url.pathname === "/" ? "/index.html" : url.pathname;
    const full = path.join(dist, path.normalize(file));
    if (!full.startsWith(dist)) return response.writeHead(403).end();
    try {
      const body = await readFile(full);
      response.writeHead(200, { "content-type": TYPES[path.extname(full)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/index.html`, close: () => new Promise((r) => server.close(r)) };
}

// `handlers` maps a command name to a function of its arguments; a thrown value is the
// rejection (400), a missing handler the program's "not found" refusal.
export async function fakeProgram(page, handlers) {
  let socket = null;
  const early = [];
  await page.routeWebSocket(/\/events$/, (ws) => {
    socket = ws;
    for (const message of early.splice(0)) ws.send(message);
  });
  await page.route(/\/ipc\//, async (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.replace(/^\/ipc\//, ""));
    const args = JSON.parse(route.request().postData() ?? "{}");
    const handler = handlers[name];
    let status = 200;
    let value;
    try {
      if (!handler) throw `Command ${name} not found`;
      value = await handler(args);
    } catch (error) {
      status = 400;
      value = error;
    }
    await route.fulfill({ status, contentType: "application/json", body: JSON.stringify(value ?? null) });
  });
  return {
    emit(event, payload) {
      const message = JSON.stringify({ event, payload });
      if (socket) socket.send(message);
      else early.push(message);
    },
  };
}
