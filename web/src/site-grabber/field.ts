// The look of the dialog's text fields and choices.
export const FIELD = "rounded-md border border-border bg-surface px-2 py-1.5 text-sm outline-none placeholder:text-muted focus:border-accent";
