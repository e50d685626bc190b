// The add-links dialog through the window: twenty pasted texts, some repeated and some not
// links the program takes, on servers at 127.0.0.1 and 127.0.0.2, become downloads.

import { readFile } from "node:fs/promises";
import path from "node:path";
import { expect, test } from "../support/fixtures";
import { FileServer, fileBytes, sha256 } from "../support/file-server";
import { missingCommands } from "../support/program-page";

const COMMANDS = ["get_settings", "batch_add", "list_downloads"];

let near: FileServer;
let far: FileServer;

test.beforeEach(async ({ appPage }) => {
  const missing = await missingCommands(appPage, COMMANDS);
  expect(missing, "commands the program should answer").toEqual([]);
  near = await FileServer.start();
  far = await FileServer.start("127.0.0.2");
});

test.afterEach(async () => {
  await near?.stop();
  await far?.stop();
});

test("twenty pasted links, some repeated and some refused, are looked up and downloaded", async ({ appPage: page, velmora }) => {
  const files = Array.from({ length: 12 }, (_, i) => ({ name: `part-${i + 1}.bin`, bytes: fileBytes(30_000 + i * 997) }));
  const links = files.map(({ name, bytes }, i) => (i % 2 === 0 ? near : far).serve(`/files/${name}`, { bytes }));
  const texts = [
    ...links,
    links[0]!, // repeats
    links[3]!,
    links[7]!,
    links[1]!.replace("http://", "HTTP://"), // counted here, refused by the program
    links[2]!.replace("http://", "Http://"),
    "ftp://127.0.0.1/files/x.bin", // not links at all
    "www.example.com/y.bin",
    "not-a-link",
  ];
  expect(texts).toHaveLength(20);

  await page.getByRole("button", { name: "+ Add links" }).click();
  const dialog = page.getByRole("region", { name: "Add several links" });
  await dialog.getByPlaceholder("One link per line").fill(texts.join("\n"));
  await expect(dialog.getByText("17 links", { exact: true })).toBeVisible();
  await dialog.getByRole("button", { name: "Add 17 links" }).click();

  await expect(dialog.getByRole("status")).toHaveText("Done: 12 added, 0 skipped (lists, duplicates or not downloadable).", {
    timeout: 60_000,
  });
  // The text stays for another go.
  await expect(dialog.getByPlaceholder("One link per line")).toHaveValue(texts.join("\n"));
  await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 12", { timeout: 60_000 });

  for (const { name, bytes } of files) {
    const saved = await readFile(path.join(velmora.home, name));
    expect(sha256(saved), name).toBe(sha256(bytes));
  }
  // One download per link kept: the repeats and the refused texts added nothing.
  await expect(page.getByRole("tab", { name: /^All/ })).toHaveText("All 12");
});
