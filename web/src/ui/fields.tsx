// Form fields the page shares: number and time-of-day fields that keep what the user types on
// screen while the value they stand for is stored at once, a check box with its hint, and the
// one look of every text field and drop-down.
//
// A number or time field shows the text being typed as long as that text still reads as the
// value held; once the value changes from elsewhere (loaded, reset) the field shows the new
// value, and on leaving the field it shows the value that counts (a cleared field its lower
// bound, 40 connections as 16).

import { useId, useState, type ComponentProps, type ReactNode } from "react";
import { formatClock, readClock } from "../frame/format";

// The look of a field: border, surface, placeholder, focus, a refused value and a field that is
// off. It comes in three sizes: the dialogs' fields; a compact one inside a line of text (a
// format's part, a speed limit), in the line's own text size; and the page's link field.
const INPUT_LOOK =
  "border border-border bg-surface text-fg outline-none placeholder:text-muted focus:border-accent aria-invalid:border-danger disabled:opacity-60";

export const INPUT_CLASS = `${INPUT_LOOK} rounded-md px-2 py-1.5 text-sm`;
export const COMPACT_INPUT_CLASS = `${INPUT_LOOK} rounded-md px-2 py-1`;
export const LARGE_INPUT_CLASS = `${INPUT_LOOK} rounded-lg px-3 py-2.5 text-base`;

// The number-field rule: an empty, unreadable or 0 text gives the lower bound, anything else
// is clamped to the bounds; fractions are kept.
export function readNumberField(text: string, min: number, max: number): number {
  const value = typedNumber(text);
  if (Number.isNaN(value) || value === 0) return min;
  return Math.min(max, Math.max(min, value));
}

function typedNumber(text: string): number {
  return text.trim() === "" ? Number.NaN : Number(text);
}

// The time-field rule: minutes after midnight, or `unreadable` when the text does not read as
// a clock time (a cleared field included).
export function readTimeField<T extends number | null>(text: string, unreadable: T): number | T {
  return readClock(text.trim()) ?? unreadable;
}

type InputProps = Omit<ComponentProps<"input">, "value" | "onChange" | "min" | "max" | "type">;

// `value` is in stored units and the field shows value ÷ `scale` (bytes as KB with 1024);
// `round` shows a loaded value rounded to a whole number of field units, while a typed
// fraction stays as typed.
export function NumberField({
  value,
  min,
  max,
  onChange,
  scale = 1,
  round = false,
  className = "",
  ...props
}: InputProps & {
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  scale?: number;
  round?: boolean;
}) {
  const [typed, setTyped] = useState<string | null>(null);
  const format = () => String(round ? Math.round(value / scale) : value / scale);
  const shown = typed !== null && readNumberField(typed, min, max) * scale === value ? typed : format();
  return (
    <input
      {...props}
      type="number"
      inputMode="decimal"
      min={min}
      max={max}
      value={shown}
      onChange={(event) => {
        setTyped(event.target.value);
        onChange(readNumberField(event.target.value, min, max) * scale);
      }}
      onBlur={(event) => {
        // A text that the rule changed (empty, 0, out of bounds) gives way to what counts.
        if (typed !== null && typedNumber(typed) !== readNumberField(typed, min, max)) setTyped(null);
        props.onBlur?.(event);
      }}
      className={`w-24 ${INPUT_CLASS} ${className}`}
    />
  );
}

// `unreadable` is what a text that does not read as a time stands for: 0 (midnight) or null
// (no time).
export function TimeField({
  value,
  unreadable,
  onChange,
  className = "",
  ...props
}: InputProps & {
  value: number | null;
  unreadable: 0 | null;
  onChange: (value: number | null) => void;
}) {
  const [typed, setTyped] = useState<string | null>(null);
  const shown = typed !== null && readTimeField(typed, unreadable) === value ? typed : formatClock(value);
  const invalid = typed !== null && typed.trim() !== "" && readClock(typed.trim()) === null;
  return (
    <input
      {...props}
      dir="ltr"
      inputMode="numeric"
      autoComplete="off"
      spellCheck={false}
      aria-invalid={invalid || undefined}
      value={shown}
      onChange={(event) => {
        setTyped(event.target.value);
        onChange(readTimeField(event.target.value, unreadable));
      }}
      onBlur={(event) => {
        setTyped(null);
        props.onBlur?.(event);
      }}
      className={`w-[4.5rem] text-center tabular-nums ${INPUT_CLASS} ${className}`}
    />
  );
}

// A check box with its label and, below, its hint in the muted colour (its description, so
// the box's name stays the label alone).
export function Check({
  checked,
  onChange,
  label,
  hint,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  hint?: ReactNode;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <div className="flex items-start gap-2.5">
      <input
        id={id}
        type="checkbox"
        checked={checked}
        disabled={disabled}
        aria-describedby={hint === undefined ? undefined : `${id}-hint`}
        onChange={(event) => onChange(event.target.checked)}
        className="mt-0.5 h-4 w-4 shrink-0 accent-accent"
      />
      <div className="min-w-0">
        <label htmlFor={id} className="block">
          {label}
        </label>
        {hint !== undefined && (
          <p id={`${id}-hint`} className="mt-0.5 text-xs text-muted">
            {hint}
          </p>
        )}
      </div>
    </div>
  );
}

export type ChoiceProps<T extends string> = Omit<ComponentProps<"select">, "value" | "onChange"> & {
  value: T;
  options: readonly { value: T; text: string }[];
  onChange: (value: T) => void;
  compact?: boolean;
};

// A drop-down choice of one of `options`, each shown by its text; `compact` inside a line of text.
export function Choice<T extends string>({ value, options, onChange, compact = false, className = "", ...props }: ChoiceProps<T>) {
  const look = compact ? COMPACT_INPUT_CLASS : INPUT_CLASS;
  return (
    <select {...props} value={value} onChange={(event) => onChange(event.target.value as T)} className={`${look} ${className}`}>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.text}
        </option>
      ))}
    </select>
  );
}

// A unit after a number field ("KB/s"); units are written the same in every language.
export function Unit({ children }: { children: string }) {
  return (
    <span dir="ltr" className="text-sm text-muted">
      {children}
    </span>
  );
}
