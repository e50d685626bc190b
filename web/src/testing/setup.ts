// Every unit test talks to the fake bridge instead of the program.

import { afterEach, vi } from "vitest";

vi.mock("../bridge/index", () => import("./fakeBridge"));

afterEach(async () => {
  const { fakeBridge } = await import("./fakeBridge");
  fakeBridge.reset();
});
