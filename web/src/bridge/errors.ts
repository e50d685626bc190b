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
