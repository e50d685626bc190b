// A dialog's card in the page's column: a bordered panel named by its heading, with the
// header's own controls (close, later, add) at the heading's end. `large` gives the heading
// the size of the dialogs that edit settings.

import { useId, type ReactNode } from "react";

export function Panel({
  title,
  actions,
  large = false,
  children,
}: {
  title: ReactNode;
  actions?: ReactNode;
  large?: boolean;
  children: ReactNode;
}) {
  const id = useId();
  return (
    <section aria-labelledby={`${id}-title`} className="rounded-xl border border-border bg-surface p-4">
      <div className="flex items-center gap-3">
        <h2 id={`${id}-title`} className={`flex-1 font-semibold ${large ? "text-lg" : ""}`}>
          {title}
        </h2>
        {actions}
      </div>
      {children}
    </section>
  );
}
