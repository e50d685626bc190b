// Helpers for journeys through the page: which commands the program answers, and the page's
// own storage carried from one program run to the next. The web view keeps its storage for
// the program's one origin; each test bridge run has an origin of its own (a new port), so a
// journey that restarts the program hands the storage over itself.

import type { BrowserContext, Page } from "@playwright/test";

// The commands of `names` that the program does not know (it refuses them as "not found").
export async function missingCommands(page: Page, names: string[]): Promise<string[]> {
  const missing: string[] = [];
  for (const name of names) {
    const reply = await page.evaluate(async (command) => {
      const response = await fetch(`/ipc/${command}`, { method: "POST", body: "{}" });
      return { status: response.status, body: await response.text() };
    }, name);
    if (reply.status === 400 && reply.body === JSON.stringify(`Command ${name} not found`)) missing.push(name);
  }
  return missing;
}

export async function pageStorage(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => ({ ...window.localStorage }));
}

// Puts `storage` into the page's storage before any of its scripts runs.
export async function restoreStorage(context: BrowserContext, storage: Record<string, string>): Promise<void> {
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
  }, storage);
}
