// Which host the page runs in decides how it reaches the program: inside the
// program's own window the page is served from the velmora: scheme and posts
// commands to the ipc: scheme; under the test bridge it is served over loopback
// HTTP and uses the same origin for commands and one WebSocket for events.

export type Host = { kind: "native" } | { kind: "test"; origin: string; host: string };

export interface PageLocation {
  protocol: string;
  host: string;
  origin: string;
}

export function hostOf(location: PageLocation): Host {
  if (location.protocol === "velmora:") return { kind: "native" };
  return { kind: "test", origin: location.origin, host: location.host };
}

export function commandUrl(host: Host, name: string): string {
  const path = encodeURIComponent(name);
  return host.kind === "native" ? `ipc://localhost/${path}` : `${host.origin}/ipc/${path}`;
}

export function eventSocketUrl(host: Extract<Host, { kind: "test" }>): string {
  return `ws://${host.host}/events`;
}
