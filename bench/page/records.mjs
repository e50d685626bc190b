// Plausible records for the page benchmark and for looking at the page: downloads in every
// state, the default settings, probe replies.

const NOW = Date.UTC(2026, 11, 17, 10, 0, 0);

const KINDS = [
  { ext: "mp4", site: "videos.example.com", title: "Holiday video", category: "video", engine: "media", label: "1080p" },
  { ext: "zip", site: "files.example.org", title: "Project archive", category: "compressed", engine: "file", label: "file" },
  { ext: "pdf", site: "docs.example.net", title: "Annual report", category: "documents", engine: "file", label: "file" },
  { ext: "mp3", site: "music.example.com", title: "Podcast episode", category: "music", engine: "media", label: "MP3 192 kbps" },
  { ext: "exe", site: "downloads.example.com", title: "Setup", category: "programs", engine: "file", label: "file" },
];

const STATES = ["done", "done", "done", "paused", "queued", "error", "cancelled", "done", "downloading", "done"];

export function makeDownload(id, fields = {}) {
  const kind = KINDS[id % KINDS.length];
  const state = fields.state ?? STATES[id % STATES.length];
  const total = 5_000_000 + ((id * 7919) % 900_000_000);
  const progress = state === "done" ? 1 : state === "queued" ? null : ((id * 37) % 100) / 100;
  const segments =
    kind.engine === "file"
      ? Array.from({ length: 8 }, (_, i) => {
          const size = Math.floor(total / 8);
          const start = i * size;
          const end = i === 7 ? total - 1 : start + size - 1;
          const length = end - start + 1;
          return { start, end, done: state === "done" ? length : Math.floor(length * Math.min(1, (progress ?? 0) * (1 + i / 8))) };
        })
      : null;
  return {
    id,
    title: `${kind.title} ${String(id).padStart(5, "0")}.${kind.ext}`,
    url: `https://${kind.site}/files/${id}.${kind.ext}`,
    label: kind.label,
    ext: kind.ext,
    dir: `/home/user/Downloads/${kind.category}`,
    state,
    progress,
    downloaded: progress === null ? 0 : Math.floor(total * progress),
    total,
    speed: state === "downloading" ? 1_500_000 + id * 1000 : null,
    eta: state === "downloading" ? 90 + (id % 300) : null,
    part: 1,
    parts: 1,
    file: state === "done" ? `/home/user/Downloads/${kind.category}/${kind.title} ${id}.${kind.ext}` : null,
    error: state === "error" ? "The server answered HTTP 503: Service Unavailable." : null,
    warning: null,
    engine: kind.engine,
    segments,
    connections: kind.engine === "file" && state === "downloading" ? 8 : null,
    createdAt: NOW - id * 60_000,
    queuePos: id,
    finishedAt: state === "done" ? NOW - id * 60_000 + 30_000 : null,
    pageUrl: kind.engine === "media" ? `https://${kind.site}/watch?v=${id}` : null,
    log: [
      { at: NOW - id * 60_000, text: "Waiting in the queue" },
      { at: NOW - id * 60_000 + 1000, text: "Downloading" },
      ...(state === "done" ? [{ at: NOW - id * 60_000 + 30_000, text: "Finished" }] : []),
      ...(state === "error" ? [{ at: NOW - id * 60_000 + 30_000, text: "Failed: The server answered HTTP 503." }] : []),
    ],
    category: "",
    queue: "main",
    speedLimitKbps: 0,
    ...fields,
  };
}

export function makeDownloads(count) {
  return Array.from({ length: count }, (_, i) => makeDownload(count - i));
}

const CATEGORY_EXTENSIONS = {
  video: ["mp4", "mkv", "webm", "avi", "mov"],
  music: ["mp3", "m4a", "flac", "wav", "ogg"],
  documents: ["pdf", "epub", "docx", "xlsx", "pptx"],
  programs: ["exe", "msi", "apk"],
  compressed: ["zip", "rar", "7z", "tar", "gz"],
  other: [],
};

export function defaultSettings(fields = {}) {
  return {
    connections: 8,
    maxConcurrent: 3,
    downloadDir: null,
    catch: { enabled: true, extensions: ["zip"], minSize: 0, skipSites: [] },
    catchAsk: true,
    doubleClick: "open",
    categories: Object.entries(CATEGORY_EXTENSIONS).map(([id, extensions]) => ({
      id,
      name: id[0].toUpperCase() + id.slice(1),
      extensions,
      folder: null,
    })),
    queues: [{ id: "main", name: "Main queue", schedule: { start: null, stop: null, days: [] }, whenDone: "nothing" }],
    speed: { limitKbps: 0, profile: null, hourlyCapMb: 0 },
    clipboard: true,
    proxy: { mode: "system", host: "", port: 0, user: "" },
    userAgent: "",
    nameTemplate: "{title} ({quality})",
    ytdlpAutoUpdate: true,
    defenderScan: false,
    closeToTray: true,
    startWithWindows: false,
    notify: true,
    theme: "system",
    language: "system",
    autoUpdate: false,
    skipVersion: "",
    ...fields,
  };
}

export function videoProbe() {
  return {
    probeId: "p1",
    url: "https://videos.example.com/watch?v=abc",
    title: "A long title of a video about downloading things, with a few more words to wrap onto a second line",
    duration: 754,
    thumbnail: null,
    site: "videos.example.com",
    options: [
      { id: "v2160", kind: "video", label: "2160p", height: 2160, fps: 30, codec: "vp9", ext: "mp4", sizeEstimate: 812_000_000 },
      { id: "v1080", kind: "video", label: "1080p", height: 1080, fps: 30, codec: "avc1", ext: "mp4", sizeEstimate: 210_000_000 },
      { id: "v720", kind: "video", label: "720p", height: 720, fps: 30, codec: "avc1", ext: "mp4", sizeEstimate: 98_000_000 },
      { id: "a140", kind: "audio", label: "M4A 128 kbps", height: null, fps: null, codec: "mp4a", ext: "m4a", sizeEstimate: 12_000_000 },
      { id: "mp3", kind: "audio", label: "MP3", height: null, fps: null, codec: null, ext: "mp3", sizeEstimate: null },
    ],
    item: null,
    entries: [],
    subtitles: [
      { code: "en", name: "English", auto: false },
      { code: "ar", name: "العربية", auto: false },
      { code: "fr", name: "Français", auto: true },
    ],
  };
}

// The reply of a site scan: files of several kinds, one with a long name and one without.
export function grabbedFiles() {
  const site = "https://files.example.org";
  const names = [
    "release-notes.pdf",
    "project-archive-2026-12-17-complete-with-sources-and-documentation.tar.gz",
    "manual.pdf",
    "images.zip",
    "دليل المستخدم.pdf",
    "setup.zip",
    "data-2025.zip",
    "slides.pdf",
    "appendix.pdf",
  ];
  const files = names.map((name, i) => ({
    url: `${site}/downloads/${i < 4 ? "" : "archive/"}${encodeURIComponent(name)}`,
    name,
    ext: name.split(".").pop(),
    page: `${site}/downloads/${i < 4 ? "" : "archive/"}`,
  }));
  files.push({ url: `${site}/get?id=42`, name: "", ext: "zip", page: `${site}/downloads/` });
  return { pages: 14, files, stopped: false };
}
