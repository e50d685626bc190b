// The browser-extension, about, update and report dialogs through the window, in English and in
// Arabic: a run that dies of a fatal signal leaves a crash record, which the next run offers at
// start in the report dialog and whose report reaches a loopback collector; the extension dialog opens while no extension ever connected;
// the about card checks for updates (a loopback HTTPS feed) and opens a problem report; the
// update dialog shows the change notes and is put off or skipped. Each dialog is photographed
// into the results folder (screens/) for a look by eye.

import { mkdir, stat } from "node:fs/promises";
import path from "node:path";
import type { Locator, Page } from "@playwright/test";
import { invoke } from "../support/commands";
import { expect, test } from "../support/fixtures";
import { ScriptedServer } from "../support/scripted-server";
import { manifest, newVersionPackage, SigningKey } from "../support/update-package";
import { Velmora } from "../support/velmora";

const TEXTS = {
  en: {
    crashTitle: "Velmora closed unexpectedly",
    problemTitle: "Report a problem",
    show: "Show what's sent",
    send: "Send report",
    thanks: "Thank you. Your report was sent (reference R-17). Mention it if you email us.",
    close: "Close",
    extTitle: "Connect your browser",
    later: "Later",
    about: "About",
    check: "Check for updates",
    search: "Search by name or licence",
    cancel: "Cancel",
    updateTitle: "A new version of Velmora is available",
    remind: "Remind me later",
    skip: "Skip this version",
    added: "Resumable queues",
  },
  ar: {
    crashTitle: "أُغلق Velmora بشكل غير متوقع",
    problemTitle: "الإبلاغ عن مشكلة",
    show: "إظهار ما سيُرسل",
    send: "إرسال التقرير",
    thanks: "شكرًا لك. أُرسل تقريرك (المرجع R-17). اذكره إن راسلتنا.",
    close: "إغلاق",
    extTitle: "اربط متصفحك",
    later: "لاحقًا",
    about: "حول",
    check: "البحث عن تحديثات",
    search: "ابحث بالاسم أو الترخيص",
    cancel: "إلغاء",
    updateTitle: "يتوفر إصدار جديد من Velmora",
    remind: "التذكير لاحقًا",
    skip: "تخطي هذا الإصدار",
    added: "طوابير قابلة للاستئناف",
  },
} as const;

type Language = keyof typeof TEXTS;

async function photograph(page: Page, target: Locator, name: string): Promise<void> {
  const folder = path.join(process.env.VELMORA_E2E_OUTPUT ?? "test-results", "screens");
  await mkdir(folder, { recursive: true });
  await target.scrollIntoViewIfNeeded();
  await page.screenshot({ path: path.join(folder, `${name}.png`) });
}

for (const language of ["en", "ar"] as const) {
  test(`the four dialogs in ${language === "en" ? "English" : "Arabic"}`, async ({ page, desktop: _ }, testInfo) => {
    const t = TEXTS[language];
    const folder = testInfo.outputPath("dialogs");
    const feed = await ScriptedServer.start();
    const service = await ScriptedServer.start({ plain: true });
    const key = await SigningKey.make(path.join(folder, "key"));
    const release = await newVersionPackage(path.join(folder, "package"));
    await feed.serve("/p.tar.gz", release.bytes);
    await feed.serve("/latest.json", manifest("1.2.0", feed.url("/p.tar.gz"), key.sign(release.file)));
    await service.serve(
      `/changelog?lang=${language}&after=1.1.1`,
      JSON.stringify({
        entries: [
          { version: "1.2.0", date: "2025-06-01", added: [t.added, "Dark tray icon"], fixed: ["Proxy sign-in"], removed: ["Old importer"] },
          { version: "1.1.2", date: "2025-04-11", added: [], fixed: ["A crash at start"], removed: [] },
        ],
      }),
    );
    await service.serve("/report", JSON.stringify({ ref: "R-17" }));
    const options = {
      env: {
        VELMORA_TEST_UPDATE_FEED: feed.url("/latest.json"),
        VELMORA_TEST_UPDATE_KEY: key.publicKey,
        VELMORA_TEST_CA_FILE: feed.caFile,
        VELMORA_TEST_SERVICE: service.base,
      },
    };
    // A first run, in the language under test, that dies of a fatal signal.
    const crashed = await Velmora.start(path.join(folder, "run"), options);
    try {
      await page.goto(crashed.bridge.url);
      await page.getByRole("button", { name: "⚙ Settings" }).click();
      const settings = page.getByRole("region", { name: "Settings" });
      await expect(settings.getByRole("button", { name: "Save" })).toBeEnabled();
      await settings.getByLabel("Language").selectOption(language);
      await settings.getByRole("button", { name: "Save" }).click();
      await expect(settings).toBeHidden();
      crashed.process.kill("SIGABRT");
      expect(await crashed.exited).toEqual({ code: null, signal: "SIGABRT" });
    } finally {
      await crashed.stop();
    }

    const velmora = await Velmora.start(path.join(folder, "run"), options);
    try {
      await page.setViewportSize({ width: 1100, height: 800 });
      await page.goto(velmora.bridge.url);
      await expect(page.locator("html")).toHaveAttribute("dir", language === "ar" ? "rtl" : "ltr");

      // The crash report, offered at start, previewed and sent.
      const report = page.getByRole("dialog", { name: t.crashTitle });
      await expect(report).toBeVisible();
      await photograph(page, report, `report-crash-${language}`);
      await report.getByRole("button", { name: t.show }).click();
      await expect(report.locator("pre")).toContainText('"kind": "crash"');
      await expect(report.locator("pre")).toContainText("fatal signal SIGABRT");
      await photograph(page, report, `report-preview-${language}`);
      await report.getByRole("button", { name: t.send }).click();
      await expect(report).toBeHidden();
      const thanks = page.getByRole("dialog", { name: t.thanks });
      await expect(thanks.getByRole("button", { name: t.close })).toBeFocused();
      await photograph(page, thanks, `report-thanks-${language}`);
      await thanks.getByRole("button", { name: t.close }).click();
      const posted = (await service.requests()).filter((request) => request.method === "POST");
      expect(posted).toHaveLength(1);
      expect(posted[0]!.path).toBe("/report");
      const sent = JSON.parse(posted[0]!.body!) as { error: string };
      expect(sent).toMatchObject({ kind: "crash", lang: language, appVersion: "1.1.1" });
      expect(sent.error).toContain("fatal signal SIGABRT");
      await expect(stat(path.join(velmora.dataDir, "crash.json"))).rejects.toThrow();

      // The extension dialog, open because no extension ever connected.
      const extension = page.getByRole("region", { name: t.extTitle });
      await expect(extension).toBeVisible();
      await photograph(page, extension, `extension-${language}`);
      await extension.getByRole("button", { name: t.later }).click();
      await expect(extension).toBeHidden();

      // About: the components, the search, a problem report that needs words.
      await page.getByRole("button", { name: t.about, exact: true }).click();
      const about = page.getByRole("region", { name: /^Velmora/ });
      await expect(about.getByRole("heading", { level: 2 })).toHaveText("Velmora 1.1.1");
      await photograph(page, about, `about-${language}`);
      const rows = about.locator("tbody tr");
      const all = await rows.count();
      await about.getByRole("searchbox", { name: t.search }).fill(" LGPL ");
      await expect(rows).not.toHaveCount(all);
      await expect(rows.filter({ hasText: "FFmpeg" })).toHaveCount(1);
      await about.getByRole("button", { name: t.problemTitle }).click();
      const problem = page.getByRole("dialog", { name: t.problemTitle });
      await expect(problem.getByRole("button", { name: t.send })).toBeDisabled();
      await photograph(page, problem, `report-problem-${language}`);
      await problem.getByRole("button", { name: t.cancel }).click();
      await expect(problem).toBeHidden();

      // The update dialog from the about card's check: put off, then skipped.
      await about.getByRole("button", { name: t.check }).click();
      const update = page.getByRole("dialog", { name: t.updateTitle });
      await expect(update).toContainText(t.added);
      await expect(update).toContainText("1.1.2");
      await photograph(page, update, `update-${language}`);
      await update.getByRole("button", { name: t.remind }).click();
      await expect(update).toBeHidden();
      await about.getByRole("button", { name: t.check }).click();
      await update.getByRole("button", { name: t.skip }).click();
      await expect(update).toBeHidden();
      expect((await invoke<{ skipVersion: string }>(page, "get_settings")).skipVersion).toBe("1.2.0");
    } finally {
      await velmora.stop();
      await feed.stop();
      await service.stop();
    }
  });
}
