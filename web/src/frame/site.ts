// The site of a link: its host without "www.", or "" for what is not a link. Tables ask for the
// sites of thousands of links, and the URL parser takes microseconds for each; most links are
// plain http(s) ones whose host already has its final form (lower-cased), so those are read
// from the text and only the rest go through the parser.

// Scheme, optional user part (up to the last "@"), host, optional port, then the end of the
// authority.
const PLAIN_LINK = /^https?:\/\/(?:[^/?#\\]*@)?([a-z0-9.-]+)(?::(\d{0,5}))?(?:[/?#\\]|$)/i;
// ASCII labels, a final dot allowed.
const PLAIN_HOST = /^[a-z0-9-]+(?:\.[a-z0-9-]+)*\.?$/;
// A last label the parser would read as a number, making the host an IPv4 address.
const NUMBER_LABEL = /(?:^|\.)(?:\d+|0x[0-9a-f]*)\.?$/;
const MAX_PORT = 65535;

// The host as the URL parser would give it, when that needs no parser: no IDNA labels, no
// IPv4 forms, no characters it would remove or encode, a port it accepts.
function plainHost(link: string): string | null {
  const match = PLAIN_LINK.exec(link);
  if (match === null) return null;
  const host = match[1]!.toLowerCase();
  const port = match[2];
  if (!PLAIN_HOST.test(host) || host.includes("xn--") || NUMBER_LABEL.test(host)) return null;
  if (port !== undefined && port !== "" && Number(port) > MAX_PORT) return null;
  return host;
}

function parsedHost(link: string): string {
  try {
    return new URL(link).hostname;
  } catch {
    return "";
  }
}

export function siteOf(link: string | null | undefined): string {
  if (!link) return "";
  return (plainHost(link) ?? parsedHost(link)).replace(/^www\./, "");
}
