// The Categories tab: one row per category with its name, its folder (or the main download
// folder) and its file types; categories of the user's own can be removed, and new ones are
// added before the catch-all "other".

import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import type { Category, Settings } from "../bridge/records";
import { Button, RemoveButton } from "../ui/Button";
import { INPUT_CLASS } from "../ui/fields";
import type { SettingsDialogStore } from "./settingsDialogStore";
import { isBuiltInCategory, OTHER_CATEGORY } from "./settingsRules";

export function CategoriesTab({ store, working }: { store: SettingsDialogStore; working: Settings }) {
  const { t } = useTranslation();
  const texts = useStore(store, (state) => state.texts);
  const { edit, setCategoryTypes, chooseFolder, addCategory, removeCategory } = store.getState();
  const change = (index: number, fields: Partial<Category>) =>
    edit((current) => ({
      ...current,
      categories: current.categories.map((category, i) => (i === index ? { ...category, ...fields } : category)),
    }));

  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-muted">{t("categories.hint")}</p>
      <ul className="flex flex-col divide-y divide-border rounded-lg border border-border">
        {working.categories.map((category, index) => (
          <li key={category.id} className="flex flex-col gap-2 p-3">
            <div className="flex flex-wrap items-center gap-2">
              <input
                aria-label={t("categories.name")}
                value={category.name}
                onChange={(e) => change(index, { name: e.target.value })}
                className={`w-44 font-medium ${INPUT_CLASS}`}
              />
              <span
                title={category.folder ?? undefined}
                className={`min-w-0 flex-1 truncate text-sm ${category.folder === null ? "text-muted" : ""}`}
              >
                {category.folder === null ? t("categories.mainFolder") : <bdi dir="ltr">{category.folder}</bdi>}
              </span>
              <Button onClick={() => void chooseFolder(index)}>{t("categories.folder")}</Button>
              {category.folder !== null && (
                <Button kind="link" onClick={() => change(index, { folder: null })}>
                  {t("categories.useMain")}
                </Button>
              )}
              <RemoveButton
                label={isBuiltInCategory(category.id) ? null : t("categories.remove")}
                onClick={() => removeCategory(index)}
              />
            </div>
            {category.id === OTHER_CATEGORY ? (
              <p className="text-xs text-muted">{t("categories.otherHint")}</p>
            ) : (
              <input
                dir="ltr"
                spellCheck={false}
                aria-label={t("categories.types")}
                placeholder={t("categories.typesPlaceholder")}
                value={texts.categoryTypes[index] ?? ""}
                onChange={(e) => setCategoryTypes(index, e.target.value)}
                className={`w-full font-mono text-xs ${INPUT_CLASS}`}
              />
            )}
          </li>
        ))}
      </ul>
      <div>
        <Button kind="link" onClick={() => addCategory(t("categories.newName"), Date.now())}>
          + {t("categories.add")}
        </Button>
      </div>
    </div>
  );
}
