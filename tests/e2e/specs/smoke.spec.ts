import { expect, test } from "../support/fixtures";

test("the page served through the test bridge shows the program's name and version", async ({ appPage }) => {
  await expect(appPage).toHaveURL(/\/index\.html$/);
  await expect(appPage).toHaveTitle("Velmora");
  await expect(appPage.getByRole("heading", { name: "Velmora 1.1.1" })).toBeVisible();
});
