// A playlist through the window: the link of a list page is probed by yt-dlp (the fake, which
// prints what yt-dlp prints and writes clips made by the real ffmpeg), its items are listed,
// two are ticked and downloaded, numbered, into a folder named after the list.

import { readdir, stat } from "node:fs/promises";
import path from "node:path";
import { findFormats } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { FakeYtdlp, finishedFile, makeClip, streamCodecs, type Case } from "../support/fake-ytdlp";
import { FileServer } from "../support/file-server";
import { readStoredDownloads } from "../support/store";
import { Velmora } from "../support/velmora";

const ITEMS = ["Sunrise over the bay", "Harbour at noon", "Night ferry"];

function entry(index: number) {
  return { _type: "url", url: `https://video.example/watch?v=${index}`, title: ITEMS[index - 1], duration: 61 + index };
}

// The item's full record, as yt-dlp gives it for one item of a list: one MP4 format with both
// picture and sound.
function item(index: number, size: number) {
  return {
    _type: "playlist",
    title: "Harbour days",
    entries: [
      {
        id: `v${index}`,
        title: ITEMS[index - 1],
        duration: 1,
        extractor_key: "Videosite",
        extractor: "videosite",
        webpage_url: `https://video.example/watch?v=${index}`,
        ext: "mp4",
        formats: [
          { format_id: "18", ext: "mp4", width: 160, height: 120, vcodec: "avc1.42000c", acodec: "mp4a.40.2", protocol: "https", filesize: size },
        ],
      },
    ],
  };
}

test("a playlist's items are listed and the chosen ones download as numbered files", async ({ page, desktop: _ }, testInfo) => {
  // Generous for a loaded machine.
  test.setTimeout(180_000);
  const folder = testInfo.outputPath();
  const home = path.join(folder, "app/home");
  const listFolder = path.join(home, "Harbour days");
  const clips = [1, 2, 3].map((index) => path.join(folder, `site-${index}.mp4`));
  clips.forEach((clip, i) => makeClip(clip, 300 + 100 * i));
  const sizes = await Promise.all(clips.map(async (clip) => (await stat(clip)).size));

  const server = await FileServer.start();
  const link = server.serve("/playlist", { bytes: Buffer.from("<html><body>Harbour days</body></html>"), type: "text/html" });
  const cases: Case[] = [
    {
      when: [["--flat-playlist"], ["--", link]],
      steps: [{ out: JSON.stringify({ _type: "playlist", id: "PL7", title: "Harbour days", webpage_url: link, entries: [1, 2, 3].map(entry) }) }],
    },
    ...[1, 2, 3].flatMap((index): Case[] => {
      const saved = path.join(listFolder, `${String(index).padStart(2, "0")} - ${ITEMS[index - 1]}.mp4`);
      return [
        { when: [["-J"], ["--playlist-items", String(index)]], steps: [{ out: JSON.stringify(item(index, sizes[index - 1]!)) }] },
        {
          when: [["--no-simulate"], ["--playlist-items", String(index)]],
          steps: [{ download: { from: clips[index - 1]!, to: saved, chunks: 4, pause_ms: 20 } }, finishedFile(saved)],
        },
      ];
    }),
  ];
  const fake = await FakeYtdlp.make(path.join(folder, "fake"), cases);
  const velmora = await Velmora.start(path.join(folder, "app"), { env: fake.env });
  try {
    await page.goto(velmora.bridge.url);
    await findFormats(page, link);

    const picker = page.getByRole("region", { name: "Harbour days" });
    await expect(picker.getByText("This link has 3 items")).toBeVisible({ timeout: 60_000 });
    for (const title of ITEMS) await expect(picker.getByText(title)).toBeVisible();
    await picker.getByRole("checkbox", { name: ITEMS[0] }).check();
    await picker.getByRole("checkbox", { name: ITEMS[2] }).check();
    await picker.getByRole("button", { name: "Download 2" }).click();
    await expect(picker.getByText("Done: 2 added, 0 skipped", { exact: false })).toBeVisible({ timeout: 60_000 });

    await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 2", { timeout: 60_000 });
    for (const title of [ITEMS[0]!, ITEMS[2]!]) {
      await expect(page.getByRole("row", { name: new RegExp(title) })).toContainText("100%");
    }
    expect((await readdir(listFolder)).sort()).toEqual([`01 - ${ITEMS[0]}.mp4`, `03 - ${ITEMS[2]}.mp4`]);
    for (const name of await readdir(listFolder)) expect(streamCodecs(path.join(listFolder, name))).toEqual(["h264", "aac"]);

    const stored = readStoredDownloads(home);
    expect(stored.map((row) => [row.title, row.state, row.file])).toEqual([
      [ITEMS[0], "done", path.join(listFolder, `01 - ${ITEMS[0]}.mp4`)],
      [ITEMS[2], "done", path.join(listFolder, `03 - ${ITEMS[2]}.mp4`)],
    ]);
    // Each chosen item was fetched on its own, into a folder of its own inside the list's folder;
    // the one left out never.
    const jobs = (await fake.runs()).filter((args) => args.includes("--no-simulate"));
    expect(jobs.map((args) => [args[args.indexOf("--playlist-items") + 1], path.dirname(args[args.indexOf("-P") + 1])]).sort()).toEqual([
      ["1", listFolder],
      ["3", listFolder],
    ]);
  } finally {
    expect(await velmora.stop()).toEqual({ code: 0, signal: null });
    await server.stop();
  }
});
