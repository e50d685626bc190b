// The table's own state: the layout the user chose (stored), the filter and the selection
// (kept while the page lives).

import { create } from "zustand";
import { readStored, TABLE_KEY, writeStored } from "../frame/storage";
import type { ColumnId } from "./columns";
import type { Filter, TabId } from "./filter";
import { defaultLayout, readLayout, writeLayout, type TableLayout } from "./layout";
import type { SortOrder } from "./order";

export interface TableStore {
  layout: TableLayout | null;
  filter: Filter;
  selected: number | null;
  expanded: boolean;
  // Reads the stored layout the first time the table is shown, and writes it back.
  loadLayout(): void;
  setColumns(columns: ColumnId[]): void;
  setSort(sort: SortOrder): void;
  setStatus(status: TabId): void;
  setCategory(category: string): void;
  setQuery(query: string): void;
  select(id: number, expand?: boolean): void;
  setExpanded(expanded: boolean): void;
}

function store(layout: TableLayout): TableLayout {
  writeStored(TABLE_KEY, writeLayout(layout));
  return layout;
}

export const useTableStore = create<TableStore>()((set, get) => ({
  layout: null,
  filter: { status: "all", category: "all", query: "" },
  selected: null,
  expanded: false,

  loadLayout() {
    if (get().layout !== null) return;
    set({ layout: store(readLayout(readStored(TABLE_KEY))) });
  },
  setColumns(columns) {
    set((state) => ({ layout: store({ ...(state.layout ?? defaultLayout()), columns }) }));
  },
  setSort(sort) {
    set((state) => ({ layout: store({ ...(state.layout ?? defaultLayout()), sort }) }));
  },
  setStatus: (status) => set((state) => ({ filter: { ...state.filter, status } })),
  setCategory: (category) => set((state) => ({ filter: { ...state.filter, category } })),
  setQuery: (query) => set((state) => ({ filter: { ...state.filter, query } })),
  // A new selection starts with its facts collapsed unless asked otherwise.
  select: (id, expand) =>
    set((state) => ({
      selected: id,
      expanded: expand ?? (state.selected === id ? state.expanded : false),
    })),
  setExpanded: (expanded) => set({ expanded }),
}));
