import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge, type BridgeEnvironment } from "./bridge";
import { errorCode, errorText } from "./errors";
import type { EventStreamHandlers } from "./events";

const NATIVE = { protocol: "velmora:", host: "localhost", origin: "null" };
const TEST_HOST = { protocol: "http:", host: "127.0.0.1:4711", origin: "http://127.0.0.1:4711" };

interface Call {
  url: string;
  method: string;
  body: string;
}

function setUp(location = NATIVE, reply: () => Promise<Response> = async () => new Response("null")) {
  const calls: Call[] = [];
  const sockets: { url: string; handlers: EventStreamHandlers }[] = [];
  const target: BridgeEnvironment["target"] = {};
  const bridge = createBridge({
    location,
    fetch: (url, init) => {
      calls.push({ url, ...init });
      return reply();
    },
    openEventSocket: (url, handlers) => sockets.push({ url, handlers }),
    target,
  });
  return { bridge, calls, sockets, target };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("posts the arguments as one JSON object to the host's command address", async () => {
    const native = setUp(NATIVE);
    await native.bridge.invoke("app_info");
    await native.bridge.invoke("probe_url", { url: "https://a.example/x y", item: 2 });
    await native.bridge.invoke("odd name/with?chars");
    expect(native.calls).toEqual([
      { url: "ipc://localhost/app_info", method: "POST", body: "{}" },
      { url: "ipc://localhost/probe_url", method: "POST", body: '{"url":"https://a.example/x y","item":2}' },
      { url: "ipc://localhost/odd%20name%2Fwith%3Fchars", method: "POST", body: "{}" },
    ]);

    const testHost = setUp(TEST_HOST);
    await testHost.bridge.invoke("app_info", { a: null });
    expect(testHost.calls).toEqual([{ url: "http://127.0.0.1:4711/ipc/app_info", method: "POST", body: '{"a":null}' }]);
  });

  it.each([
    { status: 200, body: '{"name":"Velmora","version":"1.1.1"}', value: { name: "Velmora", version: "1.1.1" } },
    { status: 200, body: "null", value: null },
    { status: 200, body: "[1,2]", value: [1, 2] },
    { status: 200, body: '"text"', value: "text" },
  ])("resolves with the JSON value of a 200 reply ($body)", async ({ status, body, value }) => {
    const { bridge } = setUp(NATIVE, async () => new Response(body, { status }));
    await expect(bridge.invoke("x")).resolves.toEqual(value);
  });

  it.each([
    { status: 400, body: '{"code":"duplicate","message":"Already added"}', message: "Already added", code: "duplicate" },
    { status: 400, body: '"Command nope not found"', message: "Command nope not found", code: null },
    { status: 400, body: "not json", message: "Command app_info sent a reply that is not JSON.", code: null },
    { status: 200, body: "", message: "Command app_info sent a reply that is not JSON.", code: null },
    { status: 403, body: "", message: "Command app_info failed with HTTP status 403.", code: null },
    { status: 404, body: '"x"', message: "Command app_info failed with HTTP status 404.", code: null },
    { status: 500, body: "boom", message: "Command app_info failed with HTTP status 500.", code: null },
  ])("rejects a $status reply with an error: $message", async ({ status, body, message, code }) => {
    const { bridge } = setUp(TEST_HOST, async () => new Response(body, { status }));
    const failure = await bridge.invoke("app_info").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).toMatchObject({ message, code });
    expect(errorText(failure)).toBe(message);
    expect(errorCode(failure)).toBe(code);
  });

  it("rejects with an error saying so when the program cannot be reached", async () => {
    const { bridge } = setUp(NATIVE, async () => {
      throw new TypeError("Load failed");
    });
    const failure = bridge.invoke("app_info");
    await expect(failure).rejects.toBeInstanceOf(Error);
    await expect(failure).rejects.toThrow("Command app_info could not reach the program: Load failed");
  });
});

describe("events from the native host", () => {
  it("hands the parsed payload to every listener of that name until it unlistens", () => {
    const { bridge, target } = setUp(NATIVE);
    const first: unknown[] = [];
    const second: unknown[] = [];
    const other: unknown[] = [];
    const stopFirst = bridge.listen("download-update", (payload) => first.push(payload));
    bridge.listen("download-update", (payload) => second.push(payload));
    bridge.listen("open-url", (payload) => other.push(payload));

    target.__velmora_event!("download-update", '{"id":7,"name":"a\\"b"}');
    target.__velmora_event!("open-url", "null");
    stopFirst();
    stopFirst();
    target.__velmora_event!("download-update", "8");
    target.__velmora_event!("nobody-listens", "1");

    expect(first).toEqual([{ id: 7, name: 'a"b' }]);
    expect(second).toEqual([{ id: 7, name: 'a"b' }, 8]);
    expect(other).toEqual([null]);
  });

  it("drops an event whose payload is not JSON, with a sentence", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, target } = setUp(NATIVE);
    const seen: unknown[] = [];
    bridge.listen("download-update", (payload) => seen.push(payload));
    target.__velmora_event!("download-update", "{id:");
    expect(seen).toEqual([]);
    expect(errors).toHaveBeenCalledWith("Event download-update was dropped: its payload is not JSON.");
  });

  it("keeps delivering to the other listeners when one throws, and rethrows outside", () => {
    const rethrown: (() => void)[] = [];
    vi.stubGlobal("queueMicrotask", (task: () => void) => rethrown.push(task));
    const { bridge, target } = setUp(NATIVE);
    const seen: unknown[] = [];
    bridge.listen("when-done", () => {
      throw new Error("view broke");
    });
    bridge.listen("when-done", (payload) => seen.push(payload));
    target.__velmora_event!("when-done", '{"queue":"main"}');
    expect(seen).toEqual([{ queue: "main" }]);
    expect(rethrown).toHaveLength(1);
    expect(rethrown[0]).toThrow("view broke");
  });

  it("opens no event socket", () => {
    expect(setUp(NATIVE).sockets).toEqual([]);
  });
});

describe("events from the test host", () => {
  it("reads one event per socket message, in order", () => {
    const { bridge, sockets, target } = setUp(TEST_HOST);
    expect(sockets.map((socket) => socket.url)).toEqual(["ws://127.0.0.1:4711/events"]);
    const seen: [string, unknown][] = [];
    bridge.listen("download-removed", (payload) => seen.push(["download-removed", payload]));
    bridge.listen("open-url", (payload) => seen.push(["open-url", payload]));

    const { handlers } = sockets[0]!;
    handlers.message('{"event":"download-removed","payload":3}');
    handlers.message('{"event":"open-url","payload":null}');
    handlers.message('{"event":"download-removed","payload":{"nested":[1]}}');
    target.__velmora_event!("open-url", "null");

    expect(seen).toEqual([
      ["download-removed", 3],
      ["open-url", null],
      ["download-removed", { nested: [1] }],
      ["open-url", null],
    ]);
  });

  it.each([
    { data: "{oops", text: "An event message was dropped: it is not JSON." },
    { data: "[1]", text: "An event message was dropped: it is not a JSON object." },
    { data: '{"payload":1}', text: "An event message was dropped: it has no event name." },
    { data: '{"event":5,"payload":1}', text: "An event message was dropped: it has no event name." },
    { data: new ArrayBuffer(2), text: "An event message was dropped: it is not text." },
  ])("drops a bad message with a sentence: $text", ({ data, text }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, sockets } = setUp(TEST_HOST);
    const seen: unknown[] = [];
    bridge.listen("download-removed", (payload) => seen.push(payload));
    sockets[0]!.handlers.message(data);
    sockets[0]!.handlers.message('{"event":"download-removed","payload":1}');
    expect(seen).toEqual([1]);
    expect(errors).toHaveBeenCalledWith(text);
  });

  it("is ready for events once the stream opens, or has ended without opening", async () => {
    const opened = setUp(TEST_HOST);
    let ready = false;
    void opened.bridge.eventsReady.then(() => (ready = true));
    await Promise.resolve();
    expect(ready).toBe(false);
    opened.sockets[0]!.handlers.open();
    await expect(opened.bridge.eventsReady).resolves.toBeUndefined();

    vi.spyOn(console, "error").mockImplementation(() => {});
    const failed = setUp(TEST_HOST);
    failed.sockets[0]!.handlers.close(1006);
    await expect(failed.bridge.eventsReady).resolves.toBeUndefined();
    await expect(setUp(NATIVE).bridge.eventsReady).resolves.toBeUndefined();
  });

  it("says so when the event stream ends", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    setUp(TEST_HOST).sockets[0]!.handlers.close(1006);
    expect(errors).toHaveBeenCalledWith("The program's event stream closed (code 1006); no further events arrive.");
  });
});
