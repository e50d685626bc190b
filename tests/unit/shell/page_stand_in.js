// A stand-in for the program behind the page in the real web view: runs before the page's own
// script and answers its command calls (posts to ipc://localhost/NAME) with plausible records,
// so the page can be looked at in WebKit without a Manager. The page's language comes from
// window.__standInLanguage, set by the test before this script.

(() => {
  const NOW = Date.UTC(2026, 11, 17, 10, 0, 0);
  const language = window.__standInLanguage || "en";
  // defaultSettings() and videoProbe() are the page benchmark's records, put in front of this
  // script by the test.
  const settings = defaultSettings({
    downloadDir: "/home/user/Downloads",
    queues: [{ id: "main", name: language === "ar" ? "القائمة الرئيسية" : "Main queue", schedule: { start: 540, stop: null, days: [] }, whenDone: "nothing" }],
    defenderScan: true,
    // Arabic in the dark palette, English in the light one: both looked at in one run.
    theme: language === "ar" ? "dark" : "light",
    language,
  });

  const download = (id, fields) => ({
    id,
    title: `Holiday video ${id}.mp4`,
    url: `https://videos.example.com/files/${id}.mp4`,
    label: "1080p",
    ext: "mp4",
    dir: "/home/user/Videos",
    state: "done",
    progress: 1,
    downloaded: 734_003_200,
    total: 734_003_200,
    speed: null,
    eta: null,
    part: 1,
    parts: 1,
    file: `/home/user/Videos/Holiday video ${id}.mp4`,
    error: null,
    warning: null,
    engine: "file",
    segments: null,
    connections: null,
    createdAt: NOW - id * 3_600_000,
    queuePos: id,
    finishedAt: NOW - id * 3_600_000 + 120_000,
    pageUrl: null,
    log: [
      { at: NOW - id * 3_600_000, text: "Added" },
      { at: NOW - id * 3_600_000 + 1000, text: "Downloading" },
    ],
    category: "",
    queue: "main",
    speedLimitKbps: 0,
    ...fields,
  });

  const total = 1_288_490_188;
  const segments = Array.from({ length: 8 }, (_, i) => {
    const size = Math.floor(total / 8);
    const start = i * size;
    const end = i === 7 ? total - 1 : start + size - 1;
    return { start, end, done: Math.floor((end - start + 1) * [1, 1, 0.9, 0.7, 0.5, 0.3, 0.2, 0.1][i]) };
  });
  const downloads = [
    download(1, {
      title: "ubuntu-24.04-desktop-amd64.iso",
      url: "https://releases.example.org/24.04/ubuntu-24.04-desktop-amd64.iso",
      label: "file",
      ext: "iso",
      dir: "/home/user/Downloads",
      state: "downloading",
      progress: 0.46,
      downloaded: Math.floor(total * 0.46),
      total,
      speed: 12_582_912,
      eta: 57,
      file: null,
      finishedAt: null,
      segments,
      connections: 8,
    }),
    download(2, { state: "paused", progress: 0.12, downloaded: 88_080_384, file: null, finishedAt: null }),
    download(3, { title: "Annual report 2026.pdf", url: "https://docs.example.net/report.pdf", label: "file", ext: "pdf", total: 2_411_724, downloaded: 2_411_724, dir: "/home/user/Documents" }),
    download(4, { state: "queued", progress: null, downloaded: 0, file: null, finishedAt: null }),
    download(5, { state: "error", progress: 0.3, error: "The server answered HTTP 503: Service Unavailable.", file: null, finishedAt: null }),
    download(6, { state: "cancelled", progress: 0.05, file: null, finishedAt: null }),
    download(7, {}),
  ];

  const replies = {
    list_downloads: () => downloads,
    get_settings: () => settings,
    set_settings: (args) => args.settings,
    default_download_dir: () => "/home/user/Downloads",
    take_open_urls: () => [],
    tool_versions: () => ({ ytDlp: "2025.10.22", ffmpeg: "5.1.8-0+deb12u1", deno: "2.1.4", virusScanner: "ClamAV" }),
    extension_info: () => ({ browsers: ["chrome", "edge"], folder: "/opt/velmora/extension", connected: true, stores: {} }),
    report_pending: () => null,
    app_info: () => ({ name: "Velmora", version: "1.1.1" }),
    has_proxy_password: () => false,
    ytdlp_status: () => ({ version: "2025.10.22", updated: "2025.10.22", lastCheck: NOW - 7_200_000 }),
    running_queues: () => ["main"],
    subscriptions_list: () => [
      {
        id: "s1",
        url: "https://www.youtube.com/@example",
        title: "Example channel",
        enabled: true,
        quality: "best",
        everyHours: 3,
        folder: true,
        queue: "main",
        lastCheck: NOW - 3_600_000,
        lastFound: 2,
        totalFound: 14,
        error: null,
        known: 120,
      },
    ],
    app_changelog: () => [
      { version: "1.2.0", date: "2026-12-01", added: ["Subscriptions to playlists"], fixed: ["Resuming after a restart"], removed: [] },
    ],
    probe_url: () => videoProbe(),
  };

  const realFetch = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    const address = String(url);
    if (!address.startsWith("ipc://localhost/")) return realFetch(url, init);
    const name = decodeURIComponent(address.slice("ipc://localhost/".length));
    const reply = replies[name];
    if (!reply) return new Response(JSON.stringify(`Command ${name} not found`), { status: 400 });
    const args = init && init.body ? JSON.parse(init.body) : {};
    return new Response(JSON.stringify(reply(args) ?? null), { status: 200 });
  };
})();
