// The table layout the user chooses (visible columns in their order, and the sort), kept under
// the local-storage key velmora.table. Anything unreadable falls back to the defaults.

import { COLUMN_IDS, DEFAULT_COLUMNS, firstDirectionIsDescending, isColumnId, type ColumnId } from "./columns";
import type { SortOrder } from "./order";

export interface TableLayout {
  columns: ColumnId[];
  sort: SortOrder;
}

export const DEFAULT_SORT: SortOrder = { column: null, desc: false };

export function defaultLayout(): TableLayout {
  return { columns: [...DEFAULT_COLUMNS], sort: { ...DEFAULT_SORT } };
}

export function readLayout(text: string | null): TableLayout {
  if (text === null) return defaultLayout();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return defaultLayout();
  }
  const stored = (typeof value === "object" && value !== null ? value : {}) as { columns?: unknown; sort?: unknown };
  const known = Array.isArray(stored.columns) ? stored.columns.filter(isColumnId) : [];
  const columns = known.includes("name") ? [...new Set(known)] : [...DEFAULT_COLUMNS];
  return { columns, sort: readSort(stored.sort) };
}

function readSort(value: unknown): SortOrder {
  if (typeof value !== "object" || value === null) return { ...DEFAULT_SORT };
  const { column, desc } = value as { column?: unknown; desc?: unknown };
  if (column !== null && !isColumnId(column)) return { ...DEFAULT_SORT };
  return { column, desc: desc === true };
}

export function writeLayout(layout: TableLayout): string {
  return JSON.stringify({ columns: layout.columns, sort: layout.sort });
}

// A heading click: another column sorts in its first direction; the sorted one turns around
// once, then sorting goes off.
export function nextSort(sort: SortOrder, column: ColumnId): SortOrder {
  const firstDesc = firstDirectionIsDescending(column);
  if (sort.column !== column) return { column, desc: firstDesc };
  if (sort.desc === firstDesc) return { column, desc: !firstDesc };
  return { ...DEFAULT_SORT };
}

// The column chooser's list: the visible columns in their order, then the hidden ones.
export function chooserList(columns: readonly ColumnId[]): { id: ColumnId; visible: boolean }[] {
  const hidden = COLUMN_IDS.filter((id) => !columns.includes(id));
  return [...columns.map((id) => ({ id, visible: true })), ...hidden.map((id) => ({ id, visible: false }))];
}

export function toggleColumn(columns: readonly ColumnId[], id: ColumnId): ColumnId[] {
  if (id === "name") return [...columns];
  return columns.includes(id) ? columns.filter((c) => c !== id) : [...columns, id];
}

export function moveColumn(columns: readonly ColumnId[], id: ColumnId, step: -1 | 1): ColumnId[] {
  const from = columns.indexOf(id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= columns.length) return [...columns];
  const next = [...columns];
  [next[from], next[to]] = [next[to]!, next[from]!];
  return next;
}
