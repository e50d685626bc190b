// Screenshots of the page's main views in English (light) and Arabic (dark), with the same
// stand-in program as the benchmark, for looking at the page without a running program.
//
//   node bench/page/screens.mjs OUTPUT_FOLDER

import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { fakeProgram, servePage } from "./fake-program.mjs";
import { defaultSettings, grabbedFiles, makeDownload, makeDownloads, videoProbe } from "./records.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const { chromium } = createRequire(path.join(root, "tests/e2e/package.json"))("playwright");
const out = path.resolve(process.argv[2] ?? "screens");

const LANGUAGES = [
  { name: "en", locale: "en-US", scheme: "light" },
  { name: "ar", locale: "ar-EG", scheme: "dark" },
];

const probe = async (page) => {
  await page.getByRole("textbox").first().fill("https://videos.example.com/watch?v=abc");
  await page.keyboard.press("Enter");
};

const VIEWS = {
  table: {},
  details: {
    tall: true,
    run: async (page) => {
      await page.locator("tr[data-id='37']").click();
      await page.locator("[aria-label] button[aria-expanded]").last().click();
    },
  },
  "details-end": {
    run: async (page) => {
      await page.locator("tr[data-id='5']").click();
      await page.locator("[aria-label] button[aria-expanded]").last().click();
      await page.locator("main").evaluate((main) => (main.scrollTop = main.scrollHeight));
    },
  },
  chooser: { tall: true, run: probe },
  login: { run: probe, handlers: { probe_url: () => Promise.reject("login_required:files.example.com") } },
  empty: { handlers: { list_downloads: () => [] } },
  "add-links": {
    handlers: { batch_add: () => 4 },
    run: async (page, program) => {
      await page.locator("header nav button").nth(0).click();
      const links = ["https://files.example.org/a.zip", "https://files.example.org/b.zip", "https://docs.example.net/report.pdf", "https://docs.example.net/report.pdf", "HTTPS://example.com/x.iso"];
      await page.locator("textarea").fill(links.join("\n"));
      await page.locator("section:has(textarea) button.bg-accent").click();
      program.emit("batch-progress", { done: 2, total: 4, added: 1, skipped: 1 });
    },
  },
  "grabber-scanning": {
    handlers: { grabber_scan: () => new Promise(() => {}), grabber_stop: () => null },
    run: async (page, program) => {
      await page.locator("header nav button").nth(2).click();
      await page.locator('input[placeholder^="https://example.com"]').fill("https://files.example.org/downloads/");
      await page.keyboard.press("Enter");
      program.emit("grabber-progress", { pages: 12, files: 37, done: false });
    },
  },
  grabber: {
    tall: true,
    handlers: { grabber_scan: () => grabbedFiles(), grabber_stop: () => null, batch_add: () => 9 },
    run: async (page) => {
      await page.locator("header nav button").nth(2).click();
      await page.locator('input[placeholder^="https://example.com"]').fill("https://files.example.org/downloads/");
      await page.keyboard.press("Enter");
      await page.locator("li input[type=checkbox]").nth(1).click();
    },
  },
  "when-done": {
    run: async (_page, program) => program.emit("when-done", { queue: "Main queue", action: "sleep", seconds: 60 }),
  },
};

async function shoot(browser, url, language, name, view) {
  const context = await browser.newContext({
    locale: language.locale,
    colorScheme: language.scheme,
    viewport: { width: 1280, height: view.tall ? 1500 : 860 },
  });
  const page = await context.newPage();
  const list = makeDownloads(40);
  list[3] = makeDownload(37, { state: "downloading", connections: 8 });
  const program = await fakeProgram(page, {
    list_downloads: () => list,
    get_settings: () => defaultSettings(),
    default_download_dir: () => "/home/user/Downloads",
    take_open_urls: () => [],
    extension_info: () => ({ browsers: [], folder: null, connected: true, stores: {} }),
    report_pending: () => null,
    probe_url: () => videoProbe(),
    ...(view.handlers ?? {}),
  });
  await page.goto(url);
  await page.waitForLoadState("networkidle");
  if (view.run) await view.run(page, program);
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, `${name}-${language.name}.png`) });
  await context.close();
}

const work = await mkdtemp(path.join(tmpdir(), "velmora-screens-"));
try {
  execFileSync(path.join(root, "scripts/npm-ci"), [path.join(root, "tests/e2e")], { stdio: "inherit" });
  execFileSync(path.join(root, "scripts/build-web"), [work], { stdio: "inherit" });
  await mkdir(out, { recursive: true });
  const server = await servePage(work);
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  try {
    for (const language of LANGUAGES) {
      for (const [name, view] of Object.entries(VIEWS)) await shoot(browser, server.url, language, name, view);
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`screenshots in ${out}`);
} finally {
  await rm(work, { recursive: true, force: true });
}
