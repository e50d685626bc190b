// The page's buttons: plain (a bordered surface), primary (the accent) and link-like.

import type { ComponentProps } from "react";

type Kind = "plain" | "primary" | "danger" | "link";

const KINDS: Record<Kind, string> = {
  plain: "border border-border bg-surface hover:bg-surface-2 text-fg",
  primary: "border border-accent bg-accent text-accent-fg hover:opacity-90",
  danger: "border border-border bg-surface text-danger hover:bg-surface-2",
  link: "border border-transparent text-accent hover:underline px-1",
};

export function Button({
  kind = "plain",
  className = "",
  type = "button",
  ...props
}: ComponentProps<"button"> & { kind?: Kind }) {
  return (
    <button
      type={type}
      className={`inline-flex items-center justify-center gap-1.5 rounded-md px-3 py-1.5 text-sm whitespace-nowrap disabled:opacity-50 disabled:hover:opacity-50 ${KINDS[kind]} ${className}`}
      {...props}
    />
  );
}

// The "×" that closes a card (or, with `removes`, takes an entry out of a list); its accessible
// name is given by the caller.
export function CloseButton({ label, onClick, removes = false }: { label: string; onClick: () => void; removes?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-lg leading-none text-muted hover:bg-surface-2 ${removes ? "hover:text-danger" : "hover:text-fg"}`}
    >
      ×
    </button>
  );
}

// Turns while something is under way. A wait that can last as long as the window is open
// gives `turns`: the spinner then stands still after them, since every turning frame redraws
// the page in the web view and composites it in the program.
export function Spinner({ turns }: { turns?: number }) {
  return (
    <span
      aria-hidden="true"
      className="inline-block h-3.5 w-3.5 rounded-full border-2 border-current border-e-transparent"
      style={{ animation: `velmora-spin 0.8s linear ${turns ?? "infinite"}` }}
    />
  );
}

// The "×" that removes an entry from a list, named by `label`. An entry that cannot be
// removed passes null and keeps the place empty, so the rows' buttons line up.
export function RemoveButton({ label, onClick }: { label: string | null; onClick: () => void }) {
  if (label === null) return <span aria-hidden="true" className="h-7 w-7 shrink-0" />;
  return <CloseButton label={label} onClick={onClick} removes />;
}
