// A failed command rejects with a CommandFailure: an Error whose message is the text a screen
// shows and whose code is the program's error code when it sent one. The program refuses a call
// with either a CommandError object or a plain refusal text; the page's own sentences (the
// program could not be reached, its reply was unreadable) carry no code.

export interface CommandError {
  code: string;
  message: string;
}

export class CommandFailure extends Error {
  readonly code: string | null;

  constructor(message: string, code: string | null = null) {
    super(message);
    this.name = "CommandFailure";
    this.code = code;
  }
}

// The failure for what the program refused a call with.
export function commandFailure(refusal: unknown): CommandFailure {
  return new CommandFailure(errorText(refusal), errorCode(refusal));
}

// The text a screen shows for a failure: the text itself, else the object's
// message, else whatever the value reads as.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

// The code of a failure or a CommandError object; none for a plain text or anything else.
export function errorCode(error: unknown): string | null {
  if (typeof error === "object" && error !== null && "code" in error) {
    const code = (error as { code: unknown }).code;
    return code === null || code === undefined ? null : String(code);
  }
  return null;
}

const LOGIN_REQUIRED = "login_required:";

// A probe answered 401: its error text names the host that asks for a login.
export function loginHost(error: unknown): string | null {
  const text = errorText(error);
  if (!text.startsWith(LOGIN_REQUIRED) || text.length === LOGIN_REQUIRED.length) return null;
  return text.slice(LOGIN_REQUIRED.length);
}
