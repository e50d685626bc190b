import { defineConfig } from "@playwright/test";

// Run through tests/e2e/run, which provides the private desktop. One test at a time: every
// test's program shares that desktop's fake services and their call logs.
export default defineConfig({
  testDir: "specs",
  outputDir: process.env.VELMORA_E2E_OUTPUT ?? "test-results",
  preserveOutput: "failures-only",
  workers: 1,
  fullyParallel: false,
  retries: 0,
  forbidOnly: !!process.env.CI,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      // Debian's Chromium: no browser is downloaded. As root it runs only without its sandbox.
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
      ],
    },
    trace: "retain-on-failure",
  },
});
