// How a box of the details view runs one of its actions: the view clears its last error, runs
// the call, and shows its success text or the error's sentence.
export interface ActionResult {
  run(call: () => Promise<unknown>, success?: string): Promise<void>;
}
