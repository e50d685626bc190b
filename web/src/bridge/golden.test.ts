import { describe, expect, it } from "vitest";
import type { events } from "./commands";
import type {
  CatchRules,
  Category,
  DownloadInfo,
  LogLine,
  ProbeEntry,
  ProbeOption,
  ProbeReply,
  Proxy,
  Queue,
  Schedule,
  Segment,
  Settings,
  Speed,
  SpeedProfile,
  SubscriptionView,
  SubtitleTrack,
} from "./records";

// The records the program writes, as its own tests produce them byte for byte (tests/golden).
// Each is read here into the page's record type: a key the program adds, drops, renames or
// retypes fails here, outside the journeys.
const goldens = import.meta.glob<string>("../../../tests/golden/**/*.json", {
  query: "?raw",
  import: "default",
  eager: true,
});

// The errors of one value against what the page expects, each naming where it is.
type Check = (value: unknown, path: string) => string[];

const kind =
  (type: "string" | "number" | "boolean"): Check =>
  (value, path) =>
    typeof value === type ? [] : [`${path} is ${JSON.stringify(value)}, not a ${type}`];
const text = kind("string");
const num = kind("number");
const bool = kind("boolean");
const nullable =
  (check: Check): Check =>
  (value, path) =>
    value === null ? [] : check(value, path);
const list =
  (check: Check): Check =>
  (value, path) =>
    Array.isArray(value) ? value.flatMap((item, i) => check(item, `${path}[${i}]`)) : [`${path} is not a list`];
const oneOf =
  (...names: string[]): Check =>
  (value, path) =>
    names.includes(value as string) ? [] : [`${path} is ${JSON.stringify(value)}`];

// A record of type T: the checks name every key of T (the compiler holds them to it); keys of T
// listed as `optional` may be absent, and a key T doesn't have is an error.
function record<T>(fields: { [K in keyof T]-?: Check }, optional: (keyof T)[] = []): Check {
  return (value, path) => {
    if (typeof value !== "object" || value === null || Array.isArray(value)) return [`${path} is not a record`];
    const given = value as Record<string, unknown>;
    const checks = fields as Record<string, Check>;
    const errors = Object.keys(given)
      .filter((key) => !(key in checks))
      .map((key) => `${path}.${key} is unknown to the page`);
    for (const [key, check] of Object.entries(checks)) {
      if (key in given) errors.push(...check(given[key], `${path}.${key}`));
      else if (!optional.includes(key as keyof T)) errors.push(`${path}.${key} is missing`);
    }
    return errors;
  };
}

// The payload type of an event as the page's listener takes it.
type Payload<F> = F extends (handler: (payload: infer P) => void) => unknown ? P : never;

const download = record<DownloadInfo>({
  id: num,
  title: text,
  url: text,
  label: text,
  ext: text,
  dir: text,
  state: oneOf("queued", "downloading", "merging", "converting", "finishing", "paused", "done", "error", "cancelled"),
  progress: nullable(num),
  downloaded: num,
  total: nullable(num),
  speed: nullable(num),
  eta: nullable(num),
  part: num,
  parts: num,
  file: nullable(text),
  error: nullable(text),
  warning: nullable(text),
  engine: oneOf("file", "media"),
  segments: nullable(list(record<Segment>({ start: num, end: num, done: num }))),
  connections: nullable(num),
  createdAt: num,
  queuePos: num,
  finishedAt: nullable(num),
  pageUrl: nullable(text),
  log: list(record<LogLine>({ at: num, text })),
  category: text,
  queue: text,
  speedLimitKbps: num,
});

const probe = record<ProbeReply>(
  {
    probeId: text,
    url: text,
    title: text,
    duration: nullable(num),
    thumbnail: nullable(text),
    site: text,
    options: list(
      record<ProbeOption>({
        id: text,
        kind: oneOf("video", "audio", "file"),
        label: text,
        height: nullable(num),
        fps: nullable(num),
        codec: nullable(text),
        ext: text,
        sizeEstimate: nullable(num),
      }),
    ),
    item: nullable(num),
    entries: list(
      record<ProbeEntry>({ index: num, url: text, title: text, duration: nullable(num), thumbnail: nullable(text) }),
    ),
    subtitles: nullable(list(record<SubtitleTrack>({ code: text, name: text, auto: bool }))),
  },
  ["subtitles"],
);

const settings = record<Settings>({
  connections: num,
  maxConcurrent: num,
  downloadDir: nullable(text),
  catch: record<CatchRules>({ enabled: bool, extensions: list(text), minSize: num, skipSites: list(text) }),
  catchAsk: bool,
  doubleClick: oneOf("open", "folder", "details"),
  categories: list(record<Category>({ id: text, name: text, extensions: list(text), folder: nullable(text) })),
  queues: list(
    record<Queue>({
      id: text,
      name: text,
      schedule: record<Schedule>({ start: nullable(num), stop: nullable(num), days: list(num) }),
      whenDone: oneOf("nothing", "closeApp", "sleep", "shutDown"),
    }),
  ),
  speed: record<Speed>({
    limitKbps: num,
    profile: nullable(record<SpeedProfile>({ from: num, to: num, limitKbps: num })),
    hourlyCapMb: num,
  }),
  clipboard: bool,
  proxy: record<Proxy>({ mode: oneOf("system", "none", "http", "socks5"), host: text, port: num, user: text }),
  userAgent: text,
  nameTemplate: text,
  ytdlpAutoUpdate: bool,
  defenderScan: bool,
  closeToTray: bool,
  startWithWindows: bool,
  notify: bool,
  theme: oneOf("system", "light", "dark"),
  language: oneOf("system", "en", "ar"),
  autoUpdate: bool,
  skipVersion: text,
});

const subscription = record<SubscriptionView>({
  id: text,
  url: text,
  title: text,
  quality: text,
  everyHours: num,
  folder: bool,
  queue: text,
  enabled: bool,
  lastCheck: num,
  lastFound: num,
  totalFound: num,
  error: nullable(text),
  known: num,
});

const shapes: Record<string, Check> = {
  "download.json": download,
  "probe.json": probe,
  "settings.json": settings,
  "subscription.json": subscription,
  "events/download-update.json": download,
  "events/download-removed.json": num,
  "events/when-done.json": record<Payload<typeof events.onWhenDone>>({
    queue: text,
    action: oneOf("nothing", "closeApp", "sleep", "shutDown"),
    seconds: num,
  }),
  "events/batch-progress.json": record<Payload<typeof events.onBatchProgress>>({
    done: num,
    total: num,
    added: num,
    skipped: num,
  }),
  "events/app-update.json": record<Payload<typeof events.onAppUpdate>>({
    version: text,
    current: text,
    notes: nullable(text),
  }),
  "events/app-update-progress.json": record<Payload<typeof events.onAppUpdateProgress>>({
    done: num,
    total: nullable(num),
  }),
  "events/grabber-progress.json": record<Payload<typeof events.onGrabberProgress>>({
    pages: num,
    files: num,
    done: bool,
  }),
};

describe("the program's records", () => {
  const found = Object.fromEntries(
    Object.entries(goldens).map(([path, body]) => [path.slice(path.indexOf("tests/golden/") + 13), body]),
  );

  it("are all read by the page", () => {
    expect(Object.keys(found).sort()).toEqual(Object.keys(shapes).sort());
  });

  it.each(Object.keys(shapes))("%s reads into the page's record type", (name) => {
    const body = found[name];
    expect(body).toBeDefined();
    expect(shapes[name]!(JSON.parse(body!), name)).toEqual([]);
  });
});
