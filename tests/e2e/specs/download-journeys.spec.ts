// From a link to a file on disk, through the window: a plain file pasted, probed, started and
// followed to done, into the home folder of a home with no Downloads; pause, resume and cancel
// from the download's details; a link that asks for a login first. Each against a loopback
// server of its own.

import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { findFormats, openDetails } from "../support/downloads";
import { expect, test } from "../support/fixtures";
import { FileServer, fileBytes, sha256 } from "../support/file-server";
import { missingCommands } from "../support/program-page";

const COMMANDS = ["list_downloads", "probe_url", "start_download", "pause_download", "resume_download", "cancel_download", "save_login"];

let server: FileServer;

test.beforeEach(async ({ appPage }) => {
  const missing = await missingCommands(appPage, COMMANDS);
  expect(missing, "commands the program should answer").toEqual([]);
  server = await FileServer.start();
});

test.afterEach(async () => {
  await server?.stop();
});

test("a plain file is pasted, probed, started and followed to done", async ({ appPage: page, velmora }) => {
  const bytes = fileBytes(3 * 1024 * 1024 + 123);
  const link = server.serve("/files/report.pdf", { bytes, type: "application/pdf" });

  await findFormats(page, `  ${link}  `);
  const chooser = page.getByRole("region", { name: "report.pdf" });
  await expect(chooser.getByText("Original file")).toBeVisible();
  await expect(chooser.getByText(/PDF · 3\.0 MB/)).toBeVisible();
  // No Downloads folder in this home: the home folder itself is where files go.
  await expect(chooser.getByText(velmora.home, { exact: true })).toBeVisible();
  await chooser.getByRole("button", { name: "Download", exact: true }).click();
  await expect(chooser).toBeHidden();

  const details = await openDetails(page, "report.pdf");
  await expect(details.getByText("Done", { exact: true })).toBeVisible({ timeout: 30_000 });
  await expect(page.getByRole("tab", { name: /^Finished/ })).toHaveText("Finished 1");
  await expect(page.getByRole("row", { name: /report\.pdf/ })).toContainText("100%");
  const saved = await readFile(path.join(velmora.home, "report.pdf"));
  expect(sha256(saved)).toBe(sha256(bytes));
  // The pieces came over several ranged connections.
  expect(server.seen.filter((request) => request.range !== undefined).length).toBeGreaterThan(2);
});

test("a running download is paused, resumed and cancelled from its details", async ({ appPage: page, velmora }) => {
  const link = server.serve("/files/big.zip", { bytes: fileBytes(16 * 1024 * 1024), rate: 64 * 1024 });

  await findFormats(page, link);
  await page.getByRole("button", { name: "Download", exact: true }).click();
  const details = await openDetails(page, "big.zip");
  await expect(details.getByText("Downloading", { exact: true })).toBeVisible({ timeout: 20_000 });

  await details.getByRole("button", { name: "Pause" }).click();
  await expect(details.getByText("Paused", { exact: true })).toBeVisible({ timeout: 20_000 });
  await expect(page.getByRole("tab", { name: /^Waiting/ })).toHaveText("Waiting 1");

  await details.getByRole("button", { name: "Resume" }).click();
  await expect(details.getByText("Downloading", { exact: true })).toBeVisible({ timeout: 20_000 });

  await details.getByRole("button", { name: "Cancel" }).click();
  await expect(details.getByText("Cancelled", { exact: true })).toBeVisible({ timeout: 20_000 });
  await expect(page.getByRole("tab", { name: /^Failed/ })).toHaveText("Failed 1");
  await expect(details.getByRole("button", { name: "Download again" })).toBeVisible();
  // The part file goes with the cancel.
  await expect
    .poll(async () => (await readdir(velmora.home)).filter((name) => name.endsWith(".vlpart")))
    .toEqual([]);
});

test("a link that asks for a login downloads once the login is given", async ({ appPage: page, velmora }) => {
  const bytes = fileBytes(512 * 1024);
  const link = server.serve("/private/notes.txt", { bytes, login: "ann:s3cret", type: "text/plain" });

  await findFormats(page, link);
  const prompt = page.getByRole("form", { name: "127.0.0.1 asks for a username and password" });
  await expect(prompt).toBeVisible();
  await expect(prompt.getByRole("button", { name: "Continue" })).toBeDisabled();
  await prompt.getByLabel("Username").fill("ann");
  await prompt.getByLabel("Password").fill("s3cret");
  await prompt.getByRole("button", { name: "Continue" }).click();

  await expect(prompt).toBeHidden();
  await page.getByRole("button", { name: "Download", exact: true }).click();
  const details = await openDetails(page, "notes.txt");
  await expect(details.getByText("Done", { exact: true })).toBeVisible({ timeout: 30_000 });
  expect(sha256(await readFile(path.join(velmora.home, "notes.txt")))).toBe(sha256(bytes));
  // The first probe is refused; everything after the login carries it.
  expect(server.seen[0]?.authorized).toBe(false);
  expect(server.seen.slice(1).every((request) => request.authorized)).toBe(true);
});
