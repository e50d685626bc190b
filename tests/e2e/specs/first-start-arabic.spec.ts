// A first start on an Arabic desktop in dark mode: the page draws in Arabic, right to left,
// in the dark palette, with no English left but the texts that stay outside the text tables.

import { expect, test } from "../support/fixtures";
import { missingCommands } from "../support/program-page";
import { writeStore } from "../support/store";
import { Velmora } from "../support/velmora";

// Names and symbols that are the same in every language: the product, the outside tools, their
// folder variable and versions ("5.1.6-0+deb12u1"), the browsers the extension dialog names,
// units and marks used as labels.
const NOT_TRANSLATED = /Velmora|yt-dlp|ffmpeg|ffprobe|deno|VELMORA_BIN_DIR|Google Chrome|Chrome|Edge|\d[\w.~+-]*|[×▶↑↓⚙⚠▼▲!+]/g;

async function visibleTexts(page: import("@playwright/test").Page): Promise<string[]> {
  return page.evaluate(() => {
    const texts: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim();
      if (text && node.parentElement?.checkVisibility()) texts.push(text);
    }
    for (const element of document.querySelectorAll<HTMLElement>("[placeholder],[title],[aria-label]")) {
      for (const name of ["placeholder", "title", "aria-label"]) {
        const value = element.getAttribute(name);
        if (value) texts.push(value);
      }
    }
    return texts;
  });
}

async function expectArabicAndDark(page: import("@playwright/test").Page) {
  await expect(page.locator("html")).toHaveAttribute("lang", "ar");
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  await expect(page.getByRole("button", { name: "البحث عن الصيغ" })).toBeVisible();
  await expect(page.getByPlaceholder("الصق رابط فيديو أو صوت أو ملف")).toBeFocused();
  await expect(page.getByText("لا شيء بعد. الصق رابطًا في الأعلى لتبدأ.")).toBeVisible();
  await expect(page.getByRole("tab", { name: /الكل/ })).toHaveAttribute("aria-selected", "true");
  // The system's own yt-dlp and ffmpeg are found on PATH: the footer names their versions.
  await expect(page.getByText(/^yt-dlp \S+ · ffmpeg \S+/)).toBeVisible();
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(18, 20, 24)");

  // The header's buttons sit on the left of a right-to-left page, the product name on the right.
  const name = await page.getByRole("heading", { name: "Velmora", exact: true }).boundingBox();
  const settings = await page.getByRole("button", { name: "⚙ الإعدادات" }).boundingBox();
  expect(name!.x).toBeGreaterThan(settings!.x);

  const english = (await visibleTexts(page))
    .map((text) => text.replace(NOT_TRANSLATED, ""))
    .filter((text) => /[A-Za-z]{2,}/.test(text));
  expect(english, "English left on an Arabic page").toEqual([]);
}

test.describe("a first start in Arabic with a dark theme", () => {
  test.use({ locale: "ar-EG", colorScheme: "dark" });

  test("follows an Arabic, dark desktop before and after the settings arrive", async ({ appPage }) => {
    await expectArabicAndDark(appPage);
    // Nothing was stored but the language choice the settings carry.
    const stored = await appPage.evaluate(() => Object.keys(window.localStorage).sort());
    expect(stored).toEqual(
      ["velmora.language", "velmora.table"],
    );
  });
});

test.describe("settings that choose Arabic and dark on an English desktop", () => {
  test.use({ locale: "en-US", colorScheme: "light" });

  test("switch the page to Arabic and dark once they arrive", async ({ page, desktop: _ }, testInfo) => {
    const folder = testInfo.outputPath("program");
    await writeStore(`${folder}/home`, [], { connections: 8, maxConcurrent: 3, language: "ar", theme: "dark" });
    const velmora = await Velmora.start(folder);
    try {
      await page.goto(velmora.bridge.url);
      const missing = await missingCommands(page, ["get_settings"]);
      expect(missing, "commands the program should answer").toEqual([]);
      await expectArabicAndDark(page);
      expect(await page.evaluate(() => window.localStorage.getItem("velmora.language"))).toBe("ar");
    } finally {
      await velmora.stop();
    }
  });
});
