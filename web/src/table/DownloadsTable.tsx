// The downloads table: status tabs, category filter, search and column chooser above; the
// headings, which sort; only the rows in view are drawn, so ten thousand downloads scroll as
// smoothly as ten; and below it the details of the selected download.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { DownloadInfo, Settings } from "../bridge/records";
import type { Items } from "../frame/downloadStore";
import { prepareFormats } from "../frame/format";
import type { Snapshot } from "./incremental";
import { useLanguage } from "../texts/useLanguage";
import { Button } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import type { CellContext } from "./cells";
import { ColumnChooser } from "./ColumnChooser";
import { NUMERIC_COLUMNS, type ColumnId } from "./columns";
import { DetailsView } from "./details/DetailsView";
import { TAB_IDS } from "./filter";
import { nextSort } from "./layout";
import { Row, ROW_HEIGHT } from "./Row";
import { removeUnlessActive, runDoubleClick } from "./rowActions";
import { useTableStore } from "./tableStore";
import { later } from "./slices";
import { usePreparedSorts, useShownRows } from "./useShownRows";

// Rows drawn beyond the visible ones on each side, so a scroll step shows no gap; few, since a
// search, sort or tab rewrites every drawn row and lays it out again.
const OVERSCAN = 3;

const COLUMN_WIDTHS: Record<ColumnId, string | undefined> = {
  name: undefined,
  size: "6.5rem",
  downloaded: "7rem",
  status: "10rem",
  progress: "10rem",
  speed: "7.5rem",
  eta: "6rem",
  added: "11rem",
  finished: "11rem",
  category: "8rem",
  queue: "8rem",
  folder: "12rem",
  link: "11rem",
  page: "10rem",
};

const NO_SETTINGS = { categories: [], queues: [] };
const NO_COLUMNS: readonly ColumnId[] = [];

// The name column takes what the others leave, at least 16 rem; narrower windows scroll sideways.
function tableMinWidth(columns: readonly ColumnId[]): string {
  const rem = columns.reduce((sum, column) => sum + (COLUMN_WIDTHS[column] ? Number.parseFloat(COLUMN_WIDTHS[column]) : 16), 0);
  return `${rem}rem`;
}

export function DownloadsTable({
  snapshot,
  orderIds,
  settings,
}: {
  snapshot: Snapshot;
  orderIds: readonly number[];
  settings: Settings | null;
}) {
  const { t } = useTranslation();
  const language = useLanguage();
  const layout = useTableStore((state) => state.layout);
  const filter = useTableStore((state) => state.filter);
  const selected = useTableStore((state) => state.selected);
  useEffect(() => useTableStore.getState().loadLayout(), []);
  // While the list is on its way.
  useEffect(() => later(() => prepareFormats(language)), [language]);

  const { categories, queues } = settings ?? NO_SETTINGS;
  const doubleClick = settings?.doubleClick ?? "open";
  const sort = layout?.sort ?? { column: null, desc: false };
  const { shown, counts, prepare } = useShownRows(snapshot, orderIds, filter, sort, categories, queues);
  usePreparedSorts(snapshot, orderIds, layout?.columns ?? NO_COLUMNS, { categories, queues }, prepare);
  const context: CellContext = useMemo(() => ({ t, language, categories, queues }), [t, language, categories, queues]);

  const showDetails = useCallback((id: number) => useTableStore.getState().select(id, true), []);
  const onOpen = useCallback((info: DownloadInfo) => runDoubleClick(info, doubleClick, showDetails), [doubleClick, showDetails]);
  const onSelect = useCallback((id: number) => useTableStore.getState().select(id), []);

  if (layout === null) return null;
  const { items } = snapshot;
  const selectedInfo = selected === null ? undefined : items[selected];

  const onKeyDown = (event: KeyboardEvent) => {
    if (selectedInfo === undefined) return;
    const at = shown.indexOf(selectedInfo.id);
    if (event.key === "Enter") onOpen(selectedInfo);
    else if (event.key === "Delete") removeUnlessActive(selectedInfo);
    else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const next = event.key === "ArrowDown" ? at + 1 : at === -1 ? -1 : at - 1;
      const id = shown[next];
      if (next >= 0 && id !== undefined) onSelect(id);
    }
  };

  return (
    <section>
      <Toolbar counts={counts} settings={settings} />
      {orderIds.length === 0 ? (
        <p className="rounded-xl border-2 border-dashed border-border px-4 py-10 text-center text-muted">{t("list.empty")}</p>
      ) : (
        <VirtualTable
          shown={shown}
          items={items}
          columns={layout.columns}
          context={context}
          selected={selected}
          onSelect={onSelect}
          onOpen={onOpen}
          onKeyDown={onKeyDown}
        />
      )}
      {selectedInfo !== undefined && <DetailsView key={selectedInfo.id} info={selectedInfo} settings={settings} />}
    </section>
  );
}

function Toolbar({ counts, settings }: { counts: Record<(typeof TAB_IDS)[number], number>; settings: Settings | null }) {
  const { t } = useTranslation();
  const filter = useTableStore((state) => state.filter);
  const layout = useTableStore((state) => state.layout);
  const { setStatus, setCategory, setQuery, setColumns } = useTableStore.getState();
  const [choosing, setChoosing] = useState(false);
  const closeChooser = useCallback(() => setChoosing(false), []);

  return (
    <div className="mb-2 flex flex-wrap items-center gap-2">
      <div role="tablist" className="flex flex-wrap gap-1 rounded-lg bg-surface-2 p-1">
        {TAB_IDS.map((tab) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={filter.status === tab}
            onClick={() => setStatus(tab)}
            className={`rounded-md px-3 py-1 text-sm ${
              filter.status === tab ? "bg-surface font-medium text-fg shadow-sm" : "text-muted hover:text-fg"
            }`}
          >
            {t(`table.status.${tab}`)} <span className="text-xs text-muted tabular-nums">{counts[tab]}</span>
          </button>
        ))}
      </div>
      <select
        aria-label={t("table.category")}
        value={filter.category}
        onChange={(event) => setCategory(event.target.value)}
        className={INPUT_CLASS}
      >
        <option value="all">{t("table.allCategories")}</option>
        {settings?.categories.map((category) => (
          <option key={category.id} value={category.id}>
            {category.name}
          </option>
        ))}
      </select>
      <input
        type="search"
        value={filter.query}
        onChange={(event) => setQuery(event.target.value)}
        placeholder={t("table.search")}
        aria-label={t("table.search")}
        spellCheck={false}
        className={`min-w-40 flex-1 ${INPUT_CLASS}`}
      />
      <div className="relative">
        <Button aria-expanded={choosing} onClick={() => setChoosing(!choosing)}>
          {t("table.columns")}
        </Button>
        {choosing && layout !== null && <ColumnChooser columns={layout.columns} onChange={setColumns} onClose={closeChooser} />}
      </div>
    </div>
  );
}

interface VirtualTableProps {
  shown: readonly number[];
  items: Items;
  columns: readonly ColumnId[];
  context: CellContext;
  selected: number | null;
  onSelect: (id: number) => void;
  onOpen: (info: DownloadInfo) => void;
  onKeyDown: (event: KeyboardEvent) => void;
}

function VirtualTable({ shown, items, columns, context, selected, onSelect, onOpen, onKeyDown }: VirtualTableProps) {
  const { t } = useTranslation();
  const sort = useTableStore((state) => state.layout?.sort);
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });

  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setView({ top: element.scrollTop, height: element.clientHeight });
    };
    const measureNextFrame = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    // Measured first when the resize observer reports the first layout, not at once: reading
    // the size now would lay the page out before the first rows are painted, and again after.
    element.addEventListener("scroll", measureNextFrame, { passive: true });
    const resized = new ResizeObserver(measureNextFrame);
    resized.observe(element);
    return () => {
      element.removeEventListener("scroll", measureNextFrame);
      resized.disconnect();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, []);

  // A list that shrank (a search made far down) is drawn from its end until the scroll follows.
  const top = Math.min(view.top, Math.max(0, shown.length * ROW_HEIGHT - view.height));
  const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(shown.length, Math.ceil((top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const headingClick = (column: ColumnId) => {
    const current = useTableStore.getState().layout?.sort ?? { column: null, desc: false };
    useTableStore.getState().setSort(nextSort(current, column));
  };

  return (
    <div
      ref={scroller}
      tabIndex={0}
      onKeyDown={onKeyDown}
      aria-label={t("list.title")}
      // Its own layout and paint: a scroll step lays out and paints the rows in view, not the page.
      style={{ contain: "content" }}
      className="max-h-[55vh] overflow-auto rounded-xl border border-border bg-surface outline-none focus-visible:ring-2 focus-visible:ring-accent"
    >
      <table
        // Separate borders: collapsed ones are worked out across every drawn cell on each layout.
        className="w-full table-fixed border-separate border-spacing-0 text-sm"
        style={{ minWidth: tableMinWidth(columns) }}
        aria-rowcount={shown.length + 1}
      >
        <colgroup>
          {columns.map((column) => (
            <col key={column} style={{ width: COLUMN_WIDTHS[column] ?? "auto" }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {columns.map((column) => {
              const sorted = sort?.column === column;
              return (
                <th
                  key={column}
                  scope="col"
                  aria-sort={sorted ? (sort.desc ? "descending" : "ascending") : undefined}
                  className="sticky top-0 z-10 border-b border-border bg-surface-2 p-0 font-medium text-muted"
                >
                  <button
                    type="button"
                    onClick={() => headingClick(column)}
                    className={`flex w-full items-center gap-1 px-3 py-2 whitespace-nowrap hover:text-fg ${
                      NUMERIC_COLUMNS.has(column) ? "justify-end" : "justify-start"
                    } ${sorted ? "text-fg" : ""}`}
                  >
                    {t(`table.col.${column}`)}
                    {sorted && <span aria-hidden="true">{sort.desc ? "▼" : "▲"}</span>}
                  </button>
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {first > 0 && <tr aria-hidden="true" style={{ height: first * ROW_HEIGHT }} />}
          {/* Keyed by their place in view: a search, a sort or a tab rewrites the rows in place
              rather than making new ones. */}
          {shown.slice(first, last).map((id, slot) => {
            const info = items[id];
            if (!info) return null;
            return (
              <Row
                key={slot}
                info={info}
                columns={columns}
                selected={selected === id}
                context={context}
                onSelect={onSelect}
                onOpen={onOpen}
              />
            );
          })}
          {last < shown.length && <tr aria-hidden="true" style={{ height: (shown.length - last) * ROW_HEIGHT }} />}
        </tbody>
      </table>
      {shown.length === 0 && <p className="px-4 py-6 text-center text-muted">{t("table.noMatch")}</p>}
    </div>
  );
}
