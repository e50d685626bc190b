import { expect, it } from "vitest";
import { CommandFailure, commandFailure, errorCode, errorText, loginHost } from "./errors";

it.each([
  { error: "Command x not found", text: "Command x not found", code: null },
  { error: { code: "duplicate", message: "Command x not found" }, text: "Command x not found", code: "duplicate" },
  { error: { message: 42 }, text: "42", code: null },
  { error: { code: "io" }, text: "[object Object]", code: "io" },
  { error: null, text: "null", code: null },
  { error: new CommandFailure("Already added", "duplicate"), text: "Already added", code: "duplicate" },
  { error: new CommandFailure("Command x could not reach the program: Load failed"), text: "Command x could not reach the program: Load failed", code: null },
  { error: commandFailure({ code: "duplicate", message: "Already added" }), text: "Already added", code: "duplicate" },
  { error: commandFailure("Command x not found"), text: "Command x not found", code: null },
])("reads $error as $text with code $code", ({ error, text, code }) => {
  expect(errorText(error)).toBe(text);
  expect(errorCode(error)).toBe(code);
});

it.each([
  { error: "login_required:files.example.com", host: "files.example.com" },
  { error: { code: "error", message: "login_required:a.b" }, host: "a.b" },
  { error: commandFailure("login_required:files.example.com"), host: "files.example.com" },
  { error: "login_required:", host: null },
  { error: "Login_required:x", host: null },
  { error: "Couldn't connect to the server.", host: null },
])("finds the login host of $error", ({ error, host }) => {
  expect(loginHost(error)).toBe(host);
});
