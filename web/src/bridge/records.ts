// The JSON records the program sends and takes, as the page reads them. Numbers that are
// 64-bit on the program's side arrive as JavaScript numbers.

export type DownloadState =
  | "queued"
  | "downloading"
  | "merging"
  | "converting"
  | "finishing"
  | "paused"
  | "done"
  | "error"
  | "cancelled";

export const ACTIVE_STATES: readonly DownloadState[] = ["downloading", "merging", "converting", "finishing"];

export function isActive(state: DownloadState): boolean {
  return ACTIVE_STATES.includes(state);
}

export interface Segment {
  start: number;
  end: number;
  done: number;
}

export interface LogLine {
  at: number;
  text: string;
}

export interface DownloadInfo {
  id: number;
  title: string;
  url: string;
  label: string;
  ext: string;
  dir: string;
  state: DownloadState;
  progress: number | null;
  downloaded: number;
  total: number | null;
  speed: number | null;
  eta: number | null;
  part: number;
  parts: number;
  file: string | null;
  error: string | null;
  warning: string | null;
  engine: string;
  segments: Segment[] | null;
  connections: number | null;
  createdAt: number;
  queuePos: number;
  finishedAt: number | null;
  pageUrl: string | null;
  log: LogLine[];
  category: string;
  queue: string;
  speedLimitKbps: number;
}

export interface Category {
  id: string;
  name: string;
  extensions: string[];
  folder: string | null;
}

export interface Schedule {
  start: number | null;
  stop: number | null;
  days: number[];
}

export type WhenDoneAction = "nothing" | "closeApp" | "sleep" | "shutDown";

// The quality words the program picks an option by, for a link list and a subscription.
export const QUALITIES = ["best", "1080", "720", "480", "360", "audio", "mp3"] as const;

export interface Queue {
  id: string;
  name: string;
  schedule: Schedule;
  whenDone: WhenDoneAction;
}

export interface SpeedProfile {
  from: number;
  to: number;
  limitKbps: number;
}

export interface Speed {
  limitKbps: number;
  profile: SpeedProfile | null;
  hourlyCapMb: number;
}

export interface Proxy {
  mode: "system" | "none" | "http" | "socks5";
  host: string;
  port: number;
  user: string;
}

export interface CatchRules {
  enabled: boolean;
  extensions: string[];
  minSize: number;
  skipSites: string[];
}

export type ThemeSetting = "system" | "light" | "dark";
export type LanguageSetting = "system" | "en" | "ar";
export type DoubleClick = "open" | "folder" | "details";

export interface Settings {
  connections: number;
  maxConcurrent: number;
  downloadDir: string | null;
  catch: CatchRules;
  catchAsk: boolean;
  doubleClick: DoubleClick;
  categories: Category[];
  queues: Queue[];
  speed: Speed;
  clipboard: boolean;
  proxy: Proxy;
  userAgent: string;
  nameTemplate: string;
  ytdlpAutoUpdate: boolean;
  defenderScan: boolean;
  closeToTray: boolean;
  startWithWindows: boolean;
  notify: boolean;
  theme: ThemeSetting;
  language: LanguageSetting;
  autoUpdate: boolean;
  skipVersion: string;
}

export type OptionKind = "video" | "audio" | "file";

export interface ProbeOption {
  id: string;
  kind: OptionKind;
  label: string;
  height: number | null;
  fps: number | null;
  codec: string | null;
  ext: string;
  sizeEstimate: number | null;
}

export interface ProbeEntry {
  index: number;
  url: string;
  title: string;
  duration: number | null;
  thumbnail: string | null;
}

export interface SubtitleTrack {
  code: string;
  name: string;
  auto: boolean;
}

export interface ProbeReply {
  probeId: string;
  url: string;
  title: string;
  duration: number | null;
  thumbnail: string | null;
  site: string;
  options: ProbeOption[];
  item: number | null;
  entries: ProbeEntry[];
  subtitles?: SubtitleTrack[] | null;
}

export interface DownloadRequest {
  probeId: string;
  optionId: string;
  dir: string;
  mp3Bitrate?: number;
  force: boolean;
  subtitles?: { langs: string[]; embed: boolean };
  section?: { start: number; end: number; exact: boolean };
}

export interface ListRequest {
  url: string;
  items: number[];
  quality: string;
  folder: boolean;
  title: string;
  numbered: boolean;
  queue: string;
}

export interface ToolVersions {
  ytDlp: string | null;
  ffmpeg: string | null;
  deno: string | null;
  // The virus scanner that finished downloads are scanned with; absent until the program says.
  virusScanner?: VirusScanner;
}

export type VirusScanner = "Microsoft Defender" | "ClamAV";

export interface ExtensionInfo {
  browsers: string[];
  folder: string | null;
  connected: boolean;
  stores: Partial<Record<"chrome" | "edge" | "firefox", string>>;
}

export interface Crash {
  at: number;
  version: string;
  error: string;
}

export interface AppInfo {
  name: string;
  version: string;
}

export interface AppUpdateInfo {
  version: string;
  current: string;
  notes: string | null;
}

export interface WhenDoneEvent {
  queue: string;
  action: WhenDoneAction;
  seconds: number;
}

export interface BatchProgress {
  done: number;
  total: number;
  added: number;
  skipped: number;
}

export interface GrabberProgress {
  pages: number;
  files: number;
  done: boolean;
}

export interface ChecksumResult {
  algorithm: string;
  actual: string;
  matches: boolean;
}

export interface SubscriptionView {
  id: string;
  url: string;
  title: string;
  quality: string;
  everyHours: number;
  folder: boolean;
  queue: string;
  enabled: boolean;
  lastCheck: number;
  lastFound: number;
  totalFound: number;
  error: string | null;
  known: number;
}

export interface SubscriptionRequest {
  url: string;
  folder: boolean;
  queue: string;
  quality: string;
  everyHours: number;
}

export interface GrabbedFile {
  url: string;
  name: string;
  ext: string;
  page: string;
}

export interface GrabberResult {
  pages: number;
  files: GrabbedFile[];
  stopped: boolean;
}

export interface YtdlpStatus {
  version: string | null;
  updated: string | null;
  lastCheck: number;
}

export interface YtdlpCheck {
  result: "upToDate" | "updated" | "skipped" | "failed";
  message: string;
  version: string | null;
}

export interface Report {
  machine: string;
  appVersion: string;
  os: string;
  kind: "crash" | "problem";
  message: string;
  email: string;
  error?: string;
  log: string;
  lang: "ar" | "en";
}

export interface ChangelogEntry {
  version: string;
  date: string;
  added: string[];
  fixed: string[];
  removed: string[];
}
