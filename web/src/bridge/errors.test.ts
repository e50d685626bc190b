import { expect, it } from "vitest";
import { errorText } from "./errors";

it.each([
  { error: "Command x not found", text: "Command x not found" },
  { error: { code: "duplicate", message: "Command x not found" }, text: "Command x not found" },
  { error: { message: 42 }, text: "42" },
  { error: { code: "io" }, text: "[object Object]" },
  { error: null, text: "null" },
])("reads $error as $text", ({ error, text }) => {
  expect(errorText(error)).toBe(text);
});
