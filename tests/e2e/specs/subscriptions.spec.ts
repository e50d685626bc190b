// Following a channel through the subscriptions dialog: the channel is a loopback web page whose
// listing the fake yt-dlp answers; what is listed when it is followed is only remembered, and
// "Check now" after the channel has grown queues exactly the new videos, which then show in the
// downloads table. They go to a queue that is not running, so nothing is fetched.

import { mkdir, mkdtemp, rename, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Locator, Page } from "@playwright/test";
import { invoke } from "../support/commands";
import { expect, test } from "../support/fixtures";
import { LoopbackServer } from "../support/loopback-server";
import { openQueues } from "../support/queues";

interface Item {
  url: string;
  title: string;
}

// What the fake yt-dlp does for each link: the channel's listing, each video's details.
class FakeYtdlp {
  private constructor(
    readonly tools: string,
    readonly scenario: string,
  ) {}

  static async create(): Promise<FakeYtdlp> {
    const tools = await mkdtemp(path.join(tmpdir(), "velmora-e2e-tools-"));
    await mkdir(path.join(tools, "yt-dlp"));
    const fake = path.join(path.dirname(process.env.VELMORA_BIN!), "velmora_fake_ytdlp");
    await symlink(fake, path.join(tools, "yt-dlp", "yt-dlp.exe"));
    const made = new FakeYtdlp(tools, path.join(tools, "scenario.json"));
    await made.answer([]);
    return made;
  }

  get env(): Record<string, string> {
    return { VELMORA_BIN_DIR: this.tools, VELMORA_FAKE_YTDLP_SCENARIO: this.scenario };
  }

  // Written whole and renamed, so a run never reads half a scenario.
  async answer(answers: { link: string; json: object }[]): Promise<void> {
    const scenario = {
      steps: [],
      exit: 0,
      answers: answers.map(({ link, json }) => ({ link, steps: [{ out: `${JSON.stringify(json)}\n` }], exit: 0 })),
    };
    await writeFile(`${this.scenario}.tmp`, JSON.stringify(scenario));
    await rename(`${this.scenario}.tmp`, this.scenario);
  }

  // The channel lists `items`; each item's own page is one video.
  async serveChannel(channel: string, title: string, items: Item[]): Promise<void> {
    const listing = {
      _type: "playlist",
      id: "PL",
      title,
      webpage_url: channel,
      extractor_key: "VideositeTab",
      entries: items.map((item) => ({ _type: "url", url: item.url, title: item.title })),
    };
    await this.answer([{ link: channel, json: listing }, ...items.map((item) => ({ link: item.url, json: video(item) }))]);
  }

  async remove(): Promise<void> {
    await rm(this.tools, { recursive: true, force: true });
  }
}

function video(item: Item): object {
  return {
    _type: "video",
    id: item.title,
    title: item.title,
    webpage_url: item.url,
    extractor_key: "Videosite",
    duration: 10,
    formats: [360, 720].map((height) => ({
      format_id: String(height),
      ext: "mp4",
      vcodec: "avc1.4d401e",
      acodec: "mp4a.40.2",
      height,
      protocol: "https",
      url: `https://cdn.example/${height}.mp4`,
    })),
  };
}

let server: LoopbackServer;
let ytdlp: FakeYtdlp;
test.beforeAll(async () => {
  ytdlp = await FakeYtdlp.create();
});
test.afterAll(async () => {
  await ytdlp.remove();
});
test.beforeEach(async () => {
  server = await LoopbackServer.start();
});
test.afterEach(async () => {
  await server.stop();
});
test.use({ startOptions: async ({}, use) => use({ env: ytdlp.env }) });

// A loopback web page, so the link probe hands it to yt-dlp.
function page(name: string): string {
  return server.url(`/file?type=text/html&size=10&page=${name}`);
}

function episodes(from: number, to: number): Item[] {
  return Array.from({ length: to - from + 1 }, (_, i) => ({ url: page(`ep-${from + i}`), title: `Episode ${from + i}` }));
}

// A queue that never runs by itself, added in the queues dialog.
async function addLaterQueue(appPage: Page): Promise<void> {
  const dialog = await openQueues(appPage);
  await dialog.getByRole("button", { name: "+ Add queue" }).click();
  await dialog.getByRole("listitem").last().getByLabel("Queue name").fill("Later");
  await dialog.getByRole("button", { name: "Save" }).click();
  await expect(dialog).toBeHidden();
}

async function openSubscriptions(appPage: Page, title: string, button: string): Promise<Locator> {
  const dialog = appPage.getByRole("region", { name: title });
  await expect(async () => {
    if (!(await dialog.isVisible())) await appPage.getByRole("button", { name: button, exact: true }).click();
    await expect(dialog).toBeVisible({ timeout: 1000 });
  }).toPass();
  return dialog;
}

test("a followed channel is checked now and its new videos are queued into the table", async ({ appPage }) => {
  const channel = page("channel");
  await ytdlp.serveChannel(channel, "Night Sky", episodes(1, 2));
  await addLaterQueue(appPage);
  const dialog = await openSubscriptions(appPage, "Subscriptions", "Subscriptions");
  await expect(dialog).toContainText("You don't follow any channel or playlist yet.");

  await dialog.getByPlaceholder("https://www.youtube.com/@channel or a playlist link").fill(` ${channel} `);
  await dialog.getByLabel("Quality").selectOption("720");
  await dialog.getByLabel("Queue").selectOption({ label: "Later" });
  await dialog.getByRole("button", { name: "Follow" }).click();
  await expect(dialog.getByRole("status")).toHaveText("Following Night Sky (2 videos there now; only new ones download).");
  const row = dialog.getByRole("listitem", { name: "Night Sky" });
  await expect(row).toContainText(/Checked .*: 0 new · 0 downloaded in total/);
  await expect(row.getByLabel("Quality")).toHaveValue("720");

  // The channel grows by two videos; only those two are queued, the last listed first.
  await ytdlp.serveChannel(channel, "Night Sky", episodes(1, 4));
  await row.getByRole("button", { name: "Check now" }).click();
  await expect(dialog.getByRole("status")).toHaveText("Night Sky: 2 new videos queued.", { timeout: 30_000 });
  await expect(row).toContainText(/: 2 new · 2 downloaded in total/);
  await expect(appPage.getByRole("row", { name: /Episode 3/ })).toBeVisible();
  await expect(appPage.getByRole("row", { name: /Episode 4/ })).toBeVisible();
  await expect(appPage.getByRole("row", { name: /Episode [12]/ })).toHaveCount(0);

  const later = (await invoke<{ queues: { id: string; name: string }[] }>(appPage, "get_settings")).queues.find(
    (queue) => queue.name === "Later",
  )!.id;
  const downloads = await invoke<{ title: string; queue: string; id: number }[]>(appPage, "list_downloads");
  expect(downloads.sort((a, b) => a.id - b.id).map((d) => [d.title, d.queue])).toEqual([
    ["Episode 4", later],
    ["Episode 3", later],
  ]);

  // Checked again with nothing new: nothing more is queued.
  await row.getByRole("button", { name: "Check now" }).click();
  await expect(dialog.getByRole("status")).toHaveText("Night Sky: 0 new videos queued.", { timeout: 30_000 });
  await expect(appPage.getByRole("tab", { name: /^All/ })).toHaveText("All 2");

  appPage.once("dialog", (prompt) => void prompt.accept());
  await row.getByRole("button", { name: "Remove" }).click();
  await expect(dialog).toContainText("You don't follow any channel or playlist yet.");
  expect(await invoke<object[]>(appPage, "subscriptions_list")).toEqual([]);
});

test.describe("in Arabic", () => {
  test.use({ locale: "ar-EG" });

  test("the dialog and its rows speak Arabic", async ({ appPage }) => {
    const channel = page("channel");
    await ytdlp.serveChannel(channel, "Night Sky", episodes(1, 1));
    const dialog = await openSubscriptions(appPage, "الاشتراكات", "الاشتراكات");
    await expect(dialog).toContainText("لم تشترك في أي قناة أو قائمة تشغيل بعد.");
    await dialog.getByPlaceholder("https://www.youtube.com/@channel أو رابط قائمة تشغيل").fill(channel);
    await dialog.getByRole("button", { name: "اشتراك" }).click();
    await expect(dialog.getByRole("status")).toHaveText(
      "اشتركت في Night Sky (فيها فيديو واحد الآن؛ تُنزَّل الفيديوهات الجديدة فقط).",
    );
    const row = dialog.getByRole("listitem", { name: "Night Sky" });
    await row.getByRole("button", { name: "الفحص الآن" }).click();
    await expect(dialog.getByRole("status")).toHaveText("Night Sky: فيديوهات جديدة أُضيفت إلى قائمة الانتظار: 0.", {
      timeout: 30_000,
    });
    await expect(row).toContainText("المنزَّل إجمالًا: 0");

    // Nothing English is left but the channel's own title and link, the queue's stored name, the
    // product's name and the names that are the same in every language.
    const english = await dialog.evaluate((root) => {
      const texts: string[] = [];
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node.textContent ?? "");
      for (const element of root.querySelectorAll("[placeholder],[aria-label],option")) {
        texts.push(element.getAttribute("placeholder") ?? "", element.getAttribute("aria-label") ?? "", element.textContent ?? "");
      }
      return texts
        .map((text) => text.replace(/Night Sky|Main queue|https?:\S+|YouTube|Velmora|M4A|MP3|\d+p/g, ""))
        .filter((text) => /[A-Za-z]{2,}/.test(text));
    });
    expect(english, "English left in the Arabic dialog").toEqual([]);
  });
});
