// The road from a link to its choices: the probe in progress, the URL bar's error, the reply
// on show (a list picker or a format chooser) and a pending login. Probes are not queued: a
// new one may start while another runs, and the reply that arrives last stays on screen.
// The URL bar starts probes and so does a download's details ("Download again").

import { create } from "zustand";
import { commands } from "../bridge/commands";
import { errorText, loginHost } from "../bridge/index";
import type { ProbeReply } from "../bridge/records";

export interface LoginRequest {
  host: string;
  url: string;
  item?: number;
}

export interface ProbeStore {
  running: number;
  error: string | null;
  reply: ProbeReply | null;
  login: LoginRequest | null;
  closeCard(): void;
}

export const useProbeStore = create<ProbeStore>()((set) => ({
  running: 0,
  error: null,
  reply: null,
  login: null,
  closeCard: () => set({ reply: null }),
}));

const clear = { error: null, reply: null, login: null };

export async function probeLink(url: string, item?: number): Promise<void> {
  const store = useProbeStore;
  store.setState((state) => ({ ...clear, running: state.running + 1 }));
  let link = url;
  let entry = item;
  try {
    let reply = await commands.probe(link, entry);
    // A list of one item is that item: straight to its formats.
    while (reply.entries.length === 1) {
      link = reply.url;
      entry = reply.entries[0]!.index;
      store.setState(clear);
      reply = await commands.probe(link, entry);
    }
    store.setState({ reply });
  } catch (error) {
    const host = loginHost(error);
    if (host !== null) store.setState({ login: { host, url: link, item: entry } });
    else store.setState({ error: errorText(error) });
  } finally {
    store.setState((state) => ({ running: state.running - 1 }));
  }
}
