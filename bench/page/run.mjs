// The page benchmark: the built page in Debian's Chromium with a stand-in program (see
// fake-program.mjs), measuring
//   - with 10,000 downloads, the time from the list's reply arriving to the table drawn
//     (rows in the document and a frame painted), median of several page loads;
//   - the page's work for each key typed into the search field and each click on a column
//     heading or a status tab: from the event to the table laid out again (script, style and
//     layout), p95 over every key or click;
//   - the frame times while 16 downloads each report progress 5 times a second, first with
//     the table still, then while it scrolls, then sorted by speed (the order then changes on
//     every tick).
// Goals: table drawn under 300 ms after the list arrives; each key or click answered within
// one frame (16 ms of page work, p95); no frame over 50 ms.
//
//   bench/page/run [--runs 5] [--downloads 10000] [--seconds 8] [--page FOLDER]
//
// --page measures a page built beforehand (scripts/build-web FOLDER), e.g. of another version.

import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { fakeProgram, servePage } from "./fake-program.mjs";
import { defaultSettings, makeDownload, makeDownloads } from "./records.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const { chromium } = createRequire(path.join(root, "tests/e2e/package.json"))("playwright");

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const RUNS = option("runs", 5);
const PAGE = process.argv.includes("--page") ? path.resolve(process.argv[process.argv.indexOf("--page") + 1]) : null;
const DOWNLOADS = option("downloads", 10_000);
const SECONDS = option("seconds", 8);
const ACTIVE = 16;
const TICK_MS = 200;

// Watches, inside the page, for the list's reply and for the first rows drawn after it.
const PROBE = `
  window.__bench = { listAt: null, drawnAt: null, frames: [], longTasks: [], work: [], layout: [] };
  // A key or a click starts a piece of work; it ends once the page has handled the event
  // (listeners on the window run after the page's own, and after what those queued as
  // microtasks) and laid itself out again for the next frame.
  let workStart = null;
  const startWork = () => (workStart = performance.now());
  const endWork = () => {
    if (workStart === null) return;
    const handled = performance.now();
    document.body.getBoundingClientRect();
    window.__bench.work.push(performance.now() - workStart);
    window.__bench.layout.push(performance.now() - handled);
    workStart = null;
  };
  window.addEventListener("keydown", startWork, true);
  window.addEventListener("click", startWork, true);
  window.addEventListener("input", endWork);
  window.addEventListener("click", endWork);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__bench.longTasks.push(entry.duration);
  }).observe({ type: "longtask" });
  const realParse = JSON.parse;
  JSON.parse = (text, reviver) => {
    if (typeof text !== "string" || text.length < 1e6) return realParse(text, reviver);
    const start = performance.now();
    const value = realParse(text, reviver);
    window.__bench.parseMs = performance.now() - start;
    return value;
  };
  const realFetch = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    const response = await realFetch(url, init);
    if (String(url).endsWith("/ipc/list_downloads")) window.__bench.listAt = performance.now();
    return response;
  };
  new MutationObserver((_, observer) => {
    if (window.__bench.listAt === null || !document.querySelector("tr[data-id]")) return;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__bench.drawnAt = performance.now())));
  }).observe(document, { childList: true, subtree: true });
`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function openPage(browser, url, list) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.addInitScript(PROBE);
  const program = await fakeProgram(page, {
    list_downloads: () => list,
    get_settings: () => defaultSettings(),
    default_download_dir: () => "/home/user/Downloads",
    take_open_urls: () => [],
    tool_versions: () => ({ ytDlp: "2026.11.01", ffmpeg: "7.1", deno: "2.1.4" }),
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__bench.drawnAt !== null, null, { timeout: 60_000 });
  return { page, program };
}

async function measureLoad(browser, url, list) {
  const times = [];
  const parses = [];
  for (let run = 0; run < RUNS; run++) {
    const { page } = await openPage(browser, url, list);
    times.push(await page.evaluate(() => window.__bench.drawnAt - window.__bench.listAt));
    parses.push(await page.evaluate(() => window.__bench.parseMs ?? 0));
    await page.close();
  }
  return { times, parses };
}

// Frame gaps seen by requestAnimationFrame while `during` runs.
async function measureFrames(page, program, active, during) {
  await page.evaluate(() => {
    window.__bench.frames = [];
    window.__bench.longTasks = [];
    let last = performance.now();
    const frame = (now) => {
      window.__bench.frames.push(now - last);
      last = now;
      if (!window.__bench.stopFrames) requestAnimationFrame(frame);
    };
    window.__bench.stopFrames = false;
    requestAnimationFrame(frame);
  });
  const started = Date.now();
  const timers = active.map((info, i) =>
    setTimeout(() => {
      const tick = setInterval(() => {
        const elapsed = (Date.now() - started) / 1000;
        const progress = Math.min(0.99, (info.progress ?? 0) + elapsed / 600);
        program.emit("download-update", {
          ...info,
          progress,
          downloaded: Math.floor((info.total ?? 0) * progress),
          speed: 1_000_000 + Math.floor(Math.random() * 4_000_000),
          eta: Math.floor(60 + Math.random() * 600),
        });
      }, TICK_MS);
      timers.push(tick);
    }, (i * TICK_MS) / active.length),
  );
  await during();
  for (const timer of timers) {
    clearTimeout(timer);
    clearInterval(timer);
  }
  const { frames, longTasks } = await page.evaluate(() => {
    window.__bench.stopFrames = true;
    return { frames: window.__bench.frames.slice(2), longTasks: window.__bench.longTasks };
  });
  const sorted = [...frames].sort((a, b) => a - b);
  return {
    frames: frames.length,
    p50: sorted[Math.floor(sorted.length * 0.5)],
    p99: sorted[Math.floor(sorted.length * 0.99)],
    max: sorted.at(-1),
    over50: frames.filter((gap) => gap > 50).length,
    // Script work of the page itself that ran over 50 ms in one go.
    longTasks: longTasks.length,
    longestTask: Math.max(0, ...longTasks),
  };
}

function percentiles(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
  return { count: sorted.length, p50: at(0.5), p95: at(0.95), max: sorted.at(-1) };
}

// The page's work per key or click while `act` types or clicks (see PROBE).
async function measureWork(page, act) {
  await page.evaluate(() => {
    window.__bench.work = [];
    window.__bench.layout = [];
  });
  await act();
  const { work, layout } = await page.evaluate(() => window.__bench);
  return { ...percentiles(work), layout: percentiles(layout), samples: work.map((ms, i) => ({ ms, layout: layout[i] })) };
}

// Queries typed a key at a time and taken back a key at a time: a row's number, words of its
// name, a site, a word nothing holds.
const QUERIES = ["05000", "holiday 12", "report", "music.example", "setup 9", "nothing like this"];

async function typeQueries(page) {
  const field = page.getByRole("searchbox");
  await field.click();
  for (const query of QUERIES) {
    for (const key of query) await page.keyboard.press(key === " " ? "Space" : key);
    for (let i = 0; i < query.length; i++) await page.keyboard.press("Backspace");
  }
}

const HEADINGS = ["Name", "Size", "Progress", "Speed", "Time left", "Added"];

// Each heading of the default columns clicked through its three states (one way, the other,
// unsorted), twice.
async function clickHeadings(page) {
  const table = page.getByRole("table");
  for (let round = 0; round < 2; round++) {
    for (const name of HEADINGS) {
      const heading = table.getByRole("button", { name, exact: true });
      for (let click = 0; click < 3; click++) await heading.click();
    }
  }
}

const TABS = ["Downloading", "Waiting", "Finished", "Failed", "All"];

// Each status tab in turn, four times round, back to All.
async function clickTabs(page) {
  for (let round = 0; round < 4; round++) {
    for (const name of TABS) {
      await page.getByRole("tab", { name: new RegExp(`^${name} `) }).click();
    }
  }
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const work = await mkdtemp(path.join(tmpdir(), "velmora-page-bench-"));
  try {
    execFileSync(path.join(root, "scripts/npm-ci"), [path.join(root, "tests/e2e")], { stdio: "inherit" });
    if (PAGE === null) execFileSync(path.join(root, "scripts/build-web"), [work], { stdio: "inherit" });
    const server = await servePage(PAGE ?? work);
    const browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
    });
    try {
      const list = makeDownloads(DOWNLOADS);
      // The 16 active downloads, spread through the list.
      const active = Array.from({ length: ACTIVE }, (_, i) => {
        const id = Math.floor(((i + 0.5) * DOWNLOADS) / ACTIVE);
        return makeDownload(id, { state: "downloading", connections: 8 });
      });
      for (const info of active) list[DOWNLOADS - info.id] = info;

      const { times, parses } = await measureLoad(browser, server.url, list);
      const bytes = JSON.stringify(list).length;
      console.log(
        `list of ${DOWNLOADS} downloads (${(bytes / 1e6).toFixed(1)} MB of JSON) to table drawn: ` +
          `median ${median(times).toFixed(0)} ms, of which reading the JSON ${median(parses).toFixed(0)} ms; ` +
          `runs ${times.map((t) => t.toFixed(0)).join(" ")} (goal < 300 ms)`,
      );

      const { page, program } = await openPage(browser, server.url, list);
      const reportWork = (name, result) =>
        console.log(
          `${name}: ${result.count} samples, page work p50 ${result.p50.toFixed(1)} ms, ` +
            `p95 ${result.p95.toFixed(1)} ms, max ${result.max.toFixed(1)} ms (goal: p95 ≤ 16 ms); ` +
            `of it style and layout p50 ${result.layout.p50.toFixed(1)} ms, p95 ${result.layout.p95.toFixed(1)} ms`,
        );
      reportWork(`search typing over ${DOWNLOADS} rows`, await measureWork(page, () => typeQueries(page)));
      const sorting = await measureWork(page, () => clickHeadings(page));
      reportWork(`sort by a heading over ${DOWNLOADS} rows`, sorting);
      // Each click as made, page work (of it style and layout): per heading one way, the other,
      // off; the second round after "|".
      const perRound = HEADINGS.length * 3;
      for (const [h, name] of HEADINGS.entries()) {
        const round = (r) =>
          sorting.samples.slice(r * perRound + h * 3, r * perRound + h * 3 + 3).map((click) => `${click.ms.toFixed(1)} (${click.layout.toFixed(1)})`);
        console.log(`  ${name}: ${round(0).join(" ")} | ${round(1).join(" ")} ms`);
      }
      const tabs = await measureWork(page, () => clickTabs(page));
      reportWork(`status tab over ${DOWNLOADS} rows`, tabs);
      // Each tab's clicks, round after round, page work (of it style and layout).
      for (const [t, name] of TABS.entries()) {
        const clicks = tabs.samples.filter((_, i) => i % TABS.length === t);
        console.log(`  ${name}: ${clicks.map((click) => `${click.ms.toFixed(1)} (${click.layout.toFixed(1)})`).join(" ")} ms`);
      }
      const report = (name, result) =>
        console.log(
          `${name}: ${result.frames} frames, p50 ${result.p50.toFixed(1)} ms, p99 ${result.p99.toFixed(1)} ms, ` +
            `max ${result.max.toFixed(1)} ms, ${result.over50} over 50 ms (goal: none); ` +
            `${result.longTasks} tasks over 50 ms (longest ${result.longestTask.toFixed(0)} ms)`,
        );
      report(`${ACTIVE} downloads at ${1000 / TICK_MS} Hz, table still`, await measureFrames(page, program, active, () => wait(SECONDS * 1000)));
      report(
        `${ACTIVE} downloads at ${1000 / TICK_MS} Hz, table scrolling`,
        await measureFrames(page, program, active, async () => {
          const end = Date.now() + SECONDS * 1000;
          while (Date.now() < end) {
            await page.mouse.move(640, 500);
            await page.mouse.wheel(0, 600);
            await wait(16);
          }
        }),
      );
      await page.getByRole("button", { name: "Speed" }).click();
      report(`${ACTIVE} downloads at ${1000 / TICK_MS} Hz, sorted by speed`, await measureFrames(page, program, active, () => wait(SECONDS * 1000)));
    } finally {
      await browser.close();
      await server.close();
    }
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

await main();
