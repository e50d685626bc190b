// The program's own update end to end: the real program, copied into a folder of its own, checks a
// loopback HTTPS update feed (a certificate authority made for the run, trusted only through the
// program's test variable) for a package signed with a key made for the run; the update dialog
// installs it and the program restarts into the new version, which prints its version. A version
// that is not newer is not offered, and a package signed by another key changes nothing.

import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import type { Page } from "@playwright/test";
import { invoke } from "../support/commands";
import { expect, test } from "../support/fixtures";
import { ScriptedServer } from "../support/scripted-server";
import { digest, installedCopy, manifest, newVersionPackage, SigningKey } from "../support/update-package";
import { Velmora } from "../support/velmora";

const MANIFEST = "/updates/latest.json";
const PACKAGE = "/releases/velmora-1.2.0-linux-x86_64.tar.gz";
const CHANGES = {
  entries: [{ version: "1.2.0", date: "2025-06-01", added: ["Resumable queues"], fixed: ["Tray icon on KDE"], removed: [] }],
};

interface World {
  folder: string;
  program: string;
  key: SigningKey;
  feed: ScriptedServer;
  service: ScriptedServer;
}

async function world(folder: string): Promise<World> {
  return {
    folder,
    program: await installedCopy(path.join(folder, "install")),
    key: await SigningKey.make(path.join(folder, "key")),
    feed: await ScriptedServer.start(),
    service: await ScriptedServer.start({ plain: true }),
  };
}

function start(w: World): Promise<Velmora> {
  return Velmora.start(path.join(w.folder, "run"), {
    program: w.program,
    env: {
      VELMORA_TEST_UPDATE_FEED: w.feed.url(MANIFEST),
      VELMORA_TEST_UPDATE_KEY: w.key.publicKey,
      VELMORA_TEST_CA_FILE: w.feed.caFile,
      VELMORA_TEST_SERVICE: w.service.base,
    },
  });
}

// The About card's update check; the status line it ends with.
async function checkFromAbout(page: Page): Promise<string> {
  await page.getByRole("button", { name: "About", exact: true }).click();
  const about = page.getByRole("region", { name: /^Velmora/ });
  await about.getByRole("button", { name: "Check for updates" }).click();
  const status = about.getByRole("status");
  await expect(status).not.toHaveText("Checking…");
  return (await status.textContent()) ?? "";
}

test("a newer version is installed from the update dialog and the program restarts into it", async ({ page, desktop: _ }, testInfo) => {
  const w = await world(testInfo.outputPath("update"));
  const release = await newVersionPackage(path.join(w.folder, "package"));
  await w.feed.serve(PACKAGE, release.bytes);
  await w.feed.serve(MANIFEST, manifest("1.2.0", w.feed.url(PACKAGE), w.key.sign(release.file)));
  await w.service.serve("/changelog?lang=en&after=1.1.1", JSON.stringify(CHANGES));
  const velmora = await start(w);
  try {
    await page.goto(velmora.bridge.url);
    expect(await checkFromAbout(page)).toBe("Velmora 1.2.0 is available.");
    const dialog = page.getByRole("dialog", { name: "A new version of Velmora is available" });
    await expect(dialog).toContainText("You have 1.1.1. Version 1.2.0 is ready.");
    await expect(dialog).toContainText("Resumable queues");
    await expect(dialog.getByRole("button", { name: "Download and install" })).toBeFocused();

    await dialog.getByRole("button", { name: "Download and install" }).click();
    expect(await velmora.exited).toEqual({ code: 0, signal: null });
    // The same process now runs the new version, started as the window was (shown), holding
    // nothing of the old one: no socket or lock of the old process stands in the new one's way.
    expect(await readFile(velmora.stdoutPath, "utf8")).toContain("Velmora 1.2.0\narguments:\ninherited:\n");
    expect(await digest(w.program)).toBe(await digest(process.env.VELMORA_NEW_BUILD_BIN!));
    expect(await readdir(path.dirname(path.dirname(w.program)))).toEqual(["velmora"]);
    const asked = (await w.feed.requests()).map((request) => request.path);
    expect(asked).toEqual([MANIFEST, MANIFEST, PACKAGE]);
  } finally {
    await velmora.stop();
    await w.feed.stop();
    await w.service.stop();
  }
});

test("a version that is not newer is not offered, and a package by another key changes nothing", async ({ page, desktop: _ }, testInfo) => {
  const w = await world(testInfo.outputPath("refused"));
  const release = await newVersionPackage(path.join(w.folder, "package"));
  const stranger = await SigningKey.make(path.join(w.folder, "stranger"));
  await w.feed.serve(PACKAGE, release.bytes);
  await w.feed.serve(MANIFEST, manifest("1.1.1", w.feed.url(PACKAGE), w.key.sign(release.file)));
  const before = await digest(w.program);
  const velmora = await start(w);
  try {
    await page.goto(velmora.bridge.url);
    expect(await checkFromAbout(page)).toBe("Velmora is up to date.");

    await w.feed.serve(MANIFEST, manifest("1.2.0", w.feed.url(PACKAGE), stranger.sign(release.file), null));
    await page.getByRole("region", { name: /^Velmora/ }).getByRole("button", { name: "Check for updates" }).click();
    const dialog = page.getByRole("dialog", { name: "A new version of Velmora is available" });
    await expect(dialog).toContainText("Bug fixes and improvements.");
    await dialog.getByRole("button", { name: "Download and install" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("Update download failed: The signature is from another key.");
    await expect(dialog.getByRole("button", { name: "Download and install" })).toBeEnabled();
    expect(await invoke(page, "app_info")).toEqual({ name: "Velmora", version: "1.1.1" });
    expect(await digest(w.program)).toBe(before);
    expect(await readdir(path.dirname(path.dirname(w.program)))).toEqual(["velmora"]);

    await dialog.getByRole("button", { name: "Skip this version" }).click();
    await expect(dialog).toBeHidden();
    expect((await invoke<{ skipVersion: string }>(page, "get_settings")).skipVersion).toBe("1.2.0");
  } finally {
    await velmora.stop();
    await w.feed.stop();
    await w.service.stop();
  }
});
