// One row of the table. Memoised: a progress tick redraws only the row of its download.

import { memo } from "react";
import type { DownloadInfo } from "../bridge/records";
import { cellText, nameIcon, ProgressCell, StatusLabel, type CellContext } from "./cells";
import { NUMERIC_COLUMNS, type ColumnId } from "./columns";

export const ROW_HEIGHT = 36;

// Paths and links read left to right; so do figures with their units ("1.5 MB/s"), which
// would otherwise come out as "MB/s 1.5" in a right-to-left row.
const LEFT_TO_RIGHT: ReadonlySet<ColumnId> = new Set(["folder", "link", "page", "size", "downloaded", "speed", "eta"]);

interface RowProps {
  info: DownloadInfo;
  columns: readonly ColumnId[];
  selected: boolean;
  context: CellContext;
  onSelect: (id: number) => void;
  onOpen: (info: DownloadInfo) => void;
}

export const Row = memo(function Row({ info, columns, selected, context, onSelect, onOpen }: RowProps) {
  return (
    <tr
      aria-selected={selected}
      data-id={info.id}
      onClick={() => onSelect(info.id)}
      onDoubleClick={() => onOpen(info)}
      style={{ height: ROW_HEIGHT }}
      className={`cursor-default ${selected ? "bg-accent/15" : "hover:bg-surface-2"}`}
    >
      {columns.map((column) => (
        <td
          key={column}
          className={`max-w-72 overflow-hidden border-b border-border px-3 text-ellipsis whitespace-nowrap ${
            NUMERIC_COLUMNS.has(column) ? "text-end tabular-nums" : ""
          }`}
        >
          <Cell column={column} info={info} context={context} />
        </td>
      ))}
    </tr>
  );
});

function Cell({ column, info, context }: { column: ColumnId; info: DownloadInfo; context: CellContext }) {
  if (column === "status") return <StatusLabel info={info} t={context.t} />;
  if (column === "progress") return <ProgressCell info={info} t={context.t} />;
  const { text, title } = cellText(column, info, context);
  if (column === "name") {
    return (
      <span className="flex min-w-0 items-center gap-2" title={title}>
        <span aria-hidden="true">{nameIcon(info, context.categories)}</span>
        <span className="min-w-0 truncate" dir="auto">
          {text}
        </span>
      </span>
    );
  }
  return (
    <span dir={LEFT_TO_RIGHT.has(column) ? "ltr" : undefined} title={title}>
      {text}
    </span>
  );
}
