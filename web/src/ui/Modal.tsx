// A modal window over the page: a dimmed backdrop, the window centred on it and named by its
// title. It has no close control of its own; its buttons close it.

import type { ReactNode } from "react";

export function Modal({ labelledBy, children }: { labelledBy: string; children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/40 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className="flex max-h-full w-full max-w-xl flex-col overflow-y-auto rounded-xl border border-border bg-surface p-5 shadow-xl"
      >
        {children}
      </div>
    </div>
  );
}
