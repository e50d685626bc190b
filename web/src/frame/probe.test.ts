import { beforeEach, describe, expect, it } from "vitest";
import type { ProbeReply } from "../bridge/records";
import { fakeBridge } from "../testing/fakeBridge";
import { probeLink, useProbeStore } from "./probeStore";

function reply(fields: Partial<ProbeReply>): ProbeReply {
  return {
    probeId: "p1",
    url: "https://example.com/list",
    title: "t",
    duration: null,
    thumbnail: null,
    site: "example.com",
    options: [],
    item: null,
    entries: [],
    ...fields,
  };
}

beforeEach(() => useProbeStore.setState({ running: 0, error: null, reply: null, login: null }));

describe("probing a link", () => {
  it("sends only the link for a plain probe, and opens a list of one as that item", async () => {
    fakeBridge.on("probe_url", ({ item }) =>
      item === undefined
        ? reply({ url: "https://example.com/list?x", entries: [{ index: 4, url: "u", title: "only", duration: null, thumbnail: null }] })
        : reply({ probeId: "p2", item: 4 }),
    );
    await probeLink("https://example.com/list");
    expect(fakeBridge.callsOf("probe_url")).toEqual([
      { url: "https://example.com/list" },
      { url: "https://example.com/list?x", item: 4 },
    ]);
    expect(useProbeStore.getState()).toMatchObject({ running: 0, reply: { probeId: "p2" }, error: null });
  });

  it("asks for a login when the server wants one, remembering the link and item", async () => {
    fakeBridge.on("probe_url", () => {
      throw "login_required:files.example.com";
    });
    await probeLink("https://files.example.com/a.zip", 2);
    expect(useProbeStore.getState()).toMatchObject({
      login: { host: "files.example.com", url: "https://files.example.com/a.zip", item: 2 },
      error: null,
    });
  });

  it("shows any other failure under the URL bar, and a new probe clears it", async () => {
    fakeBridge.on("probe_url", () => {
      throw "Couldn't connect to the server.";
    });
    await probeLink("https://down.example.com/");
    expect(useProbeStore.getState().error).toBe("Couldn't connect to the server.");

    let answer!: (value: ProbeReply) => void;
    fakeBridge.on("probe_url", () => new Promise((resolve) => (answer = resolve)));
    const running = probeLink("https://ok.example.com/");
    expect(useProbeStore.getState()).toMatchObject({ error: null, running: 1 });
    answer(reply({ probeId: "p9" }));
    await running;
    expect(useProbeStore.getState()).toMatchObject({ reply: { probeId: "p9" }, running: 0 });
  });

  it("keeps the reply that arrives last on screen, and stays busy while any probe runs", async () => {
    const answers: ((value: ProbeReply) => void)[] = [];
    fakeBridge.on("probe_url", () => new Promise((resolve) => answers.push(resolve)));
    const first = probeLink("https://a.example.com/");
    const second = probeLink("https://b.example.com/");
    answers[1]!(reply({ probeId: "second" }));
    await second;
    expect(useProbeStore.getState().running).toBe(1);
    answers[0]!(reply({ probeId: "first" }));
    await first;
    expect(useProbeStore.getState()).toMatchObject({ reply: { probeId: "first" }, running: 0 });
  });
});
