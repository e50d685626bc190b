// A failed command yields either a CommandError object or a plain refusal text.

export interface CommandError {
  code: string;
  message: string;
}

export type CommandFailure = CommandError | string;

// The text a screen shows for a failure: the text itself, else the object's
// message, else whatever the value reads as.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

// The code of a CommandError object; none for a plain text or anything else.
export function errorCode(error: unknown): string | null {
  if (typeof error === "object" && error !== null && "code" in error) {
    return String((error as { code: unknown }).code);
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
