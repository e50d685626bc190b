import { expect, test } from "../support/fixtures";

test("the page served through the test bridge draws the main window and reaches the program", async ({ appPage }) => {
  await expect(appPage).toHaveURL(/\/index\.html$/);
  await expect(appPage).toHaveTitle("Velmora");
  await expect(appPage.getByRole("heading", { name: "Velmora", exact: true })).toBeVisible();
  await expect(appPage.getByPlaceholder("Paste a video, audio or file link")).toBeFocused();
  const info = await appPage.evaluate(async () => (await fetch("/ipc/app_info", { method: "POST", body: "{}" })).json());
  expect(info).toEqual({ name: "Velmora", version: "1.1.1" });
});
