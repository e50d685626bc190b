// Work over many rows done ahead of need, a slice at a time between tasks, so that no frame
// waits for all of it.

const ROWS_PER_SLICE = 500;

// Runs `step` over rows [from, to) of `count`, slice by slice, then `done`. Returns the cancel.
export function inSlices(count: number, step: (from: number, to: number) => void, done: () => void = () => {}): () => void {
  let at = 0;
  const slice = () => {
    const end = Math.min(count, at + ROWS_PER_SLICE);
    step(at, end);
    at = end;
    if (at < count) timer = setTimeout(slice, 0);
    else done();
  };
  let timer = setTimeout(slice, 0);
  return () => clearTimeout(timer);
}

// Runs `task` as a task of its own, after those queued before it. Returns the cancel.
export function later(task: () => void): () => void {
  const timer = setTimeout(task, 0);
  return () => clearTimeout(timer);
}

// Runs `task` once the next frame has been painted, so that work started with a new list never
// holds back the frame that first shows it. Returns the cancel.
export function afterNextPaint(task: () => void): () => void {
  let cancelTask = () => {};
  const frame = requestAnimationFrame(() => {
    cancelTask = later(task);
  });
  return () => {
    cancelAnimationFrame(frame);
    cancelTask();
  };
}
