// One labelled setting: its label on the start side, the control and its hint beside it (under
// it in a narrow window).

import { useId, type ReactNode } from "react";

export function Row({
  label,
  aside,
  hint,
  children,
}: {
  label: ReactNode;
  // Beside the label, such as a button that fills the field.
  aside?: ReactNode;
  hint?: ReactNode;
  // Given the id the control takes, so the label names it.
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="grid gap-x-6 gap-y-1 sm:grid-cols-[14rem_minmax(0,1fr)]">
      <div className="flex flex-wrap items-baseline gap-x-2 pt-1.5">
        <label htmlFor={id} className="font-medium">
          {label}
        </label>
        {aside}
      </div>
      <div className="min-w-0">
        <div className="flex flex-wrap items-center gap-2">{children(id)}</div>
        {hint !== undefined && <p className="mt-1 text-xs text-muted">{hint}</p>}
      </div>
    </div>
  );
}
