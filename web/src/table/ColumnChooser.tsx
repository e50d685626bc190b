// The column chooser: tick the columns to show, move them earlier or later, or reset them.
// A pop-up under the Columns button, closed by a press anywhere outside it.

import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { DEFAULT_COLUMNS, type ColumnId } from "./columns";
import { chooserList, moveColumn, toggleColumn } from "./layout";

export function ColumnChooser({
  columns,
  onChange,
  onClose,
}: {
  columns: readonly ColumnId[];
  onChange: (columns: ColumnId[]) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
  }, [onClose]);

  return (
    <div
      ref={box}
      role="dialog"
      aria-label={t("table.columns")}
      className="absolute end-0 top-full z-30 mt-1 w-64 rounded-lg border border-border bg-surface p-2 shadow-lg"
    >
      <ul>
        {chooserList(columns).map(({ id, visible }) => (
          <li key={id} className="flex items-center gap-2 rounded px-1 py-0.5 hover:bg-surface-2">
            <label className="flex min-w-0 flex-1 items-center gap-2">
              <input
                type="checkbox"
                checked={visible}
                disabled={id === "name"}
                onChange={() => onChange(toggleColumn(columns, id))}
              />
              <span className="truncate">{t(`table.col.${id}`)}</span>
            </label>
            {visible && (
              <>
                <button
                  type="button"
                  aria-label={t("table.moveLeft")}
                  title={t("table.moveLeft")}
                  onClick={() => onChange(moveColumn(columns, id, -1))}
                  className="h-6 w-6 rounded text-muted hover:bg-surface hover:text-fg"
                >
                  ↑
                </button>
                <button
                  type="button"
                  aria-label={t("table.moveRight")}
                  title={t("table.moveRight")}
                  onClick={() => onChange(moveColumn(columns, id, 1))}
                  className="h-6 w-6 rounded text-muted hover:bg-surface hover:text-fg"
                >
                  ↓
                </button>
              </>
            )}
          </li>
        ))}
      </ul>
      <Button kind="link" className="mt-1 w-full" onClick={() => onChange([...DEFAULT_COLUMNS])}>
        {t("table.resetColumns")}
      </Button>
    </div>
  );
}
