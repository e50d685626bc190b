// The tests' fixtures: `desktop` (the fake desktop services' calls during this test),
// `velmora` (a fresh program for this test, started with `startOptions`, stopped at its end and
// required to quit cleanly) and `appPage` (Chromium's page opened on the program's test bridge).

import { expect, test as base, type Page } from "@playwright/test";
import { DesktopCalls } from "./desktop-calls";
import { Velmora, type StartOptions } from "./velmora";

interface Options {
  startOptions: StartOptions;
}

interface Fixtures {
  desktop: DesktopCalls;
  velmora: Velmora;
  appPage: Page;
}

export const test = base.extend<Fixtures & Options>({
  startOptions: [{}, { option: true }],

  desktop: async ({}, use) => {
    await use(await DesktopCalls.fromNow());
  },

  // `desktop` first, so the calls the program makes while starting count for this test.
  velmora: async ({ desktop: _, startOptions }, use, testInfo) => {
    const velmora = await Velmora.start(testInfo.outputPath(), startOptions);
    await use(velmora);
    const stopped = await velmora.stop().then(
      (status) => ({ status }),
      (error: Error) => ({ error }),
    );
    const clean = "status" in stopped && stopped.status.code === 0 && stopped.status.signal === null;
    if (!clean || testInfo.status !== testInfo.expectedStatus) {
      await testInfo.attach("velmora stdout", { path: velmora.stdoutPath, contentType: "text/plain" });
      await testInfo.attach("velmora stderr", { path: velmora.stderrPath, contentType: "text/plain" });
    }
    if ("error" in stopped) throw stopped.error;
    expect(stopped.status, `velmora should quit cleanly on SIGTERM; its error output:\n${await velmora.stderr()}`).toEqual({
      code: 0,
      signal: null,
    });
  },

  // Fails the test when the page logged an error or threw while the program ran (a refused
  // script or connection shows up here too).
  appPage: async ({ page, velmora }, use) => {
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() !== "error" || expectedFailure(message.location().url, message.text())) return;
      errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(velmora.bridge.url);
    await use(page);
    expect(errors, "the page logged errors").toEqual([]);
  },
});

// Loads Chromium reports as console errors that are not the page's: the icon it asks every
// site for (the page has none), and commands the program refused, whose 400 reply is how a
// command says no (the page shows that refusal itself).
function expectedFailure(url: string, text: string): boolean {
  if (url.endsWith("/favicon.ico")) return true;
  return new URL(url, "http://x").pathname.startsWith("/ipc/") && text.includes("status of 400");
}

export { expect };
