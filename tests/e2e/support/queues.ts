// The queues dialog as a user reaches it: opened from the header once the page has the
// settings, and what it says of a queue's run state.

import { expect, type Locator, type Page } from "@playwright/test";

// The header's button opens the dialog once the page has the settings.
export async function openQueues(page: Page): Promise<Locator> {
  const dialog = page.getByRole("region", { name: "Queues" });
  await expect(async () => {
    if (!(await dialog.isVisible())) await page.getByRole("button", { name: "Queues", exact: true }).click();
    await expect(dialog).toBeVisible({ timeout: 1000 });
  }).toPass();
  return dialog;
}

// What the dialog says of the queue `name` when opened afresh: "Running" or "Stopped".
export async function runState(page: Page, name: string): Promise<string> {
  const dialog = await openQueues(page);
  const entry = dialog.getByRole("listitem", { name });
  await expect(entry).toContainText(/Running|Stopped/);
  const state = (await entry.textContent())!.includes("Running") ? "Running" : "Stopped";
  await dialog.getByRole("button", { name: "Cancel" }).click();
  return state;
}
