// The header: the mark, the product name, the tagline and the buttons that open the dialogs.

import { useTranslation } from "react-i18next";
import { useFrameStore } from "../frame/frameStore";
import { useMainStore, type DialogId } from "../frame/mainStore";
import { Button } from "../ui/Button";
import { Logo } from "../ui/Logo";

const BUTTONS: { id: DialogId; text: string; prefix?: string }[] = [
  { id: "batch", text: "batch.open", prefix: "+ " },
  { id: "subs", text: "subs.open" },
  { id: "grab", text: "grab.open" },
  { id: "queues", text: "queues.open" },
  { id: "extension", text: "settings.extension" },
  { id: "settings", text: "settings.open", prefix: "⚙ " },
];

export function Header() {
  const { t } = useTranslation();
  const open = useMainStore((state) => state.open);
  const toggle = useMainStore((state) => state.toggleDialog);
  const settingsLoaded = useFrameStore((state) => state.settings !== null);

  return (
    <header className="flex flex-wrap items-center gap-x-4 gap-y-3">
      <div className="flex min-w-0 items-center gap-3">
        <Logo />
        <div className="min-w-0">
          <h1 className="text-xl leading-tight font-semibold text-accent">Velmora</h1>
          <p className="truncate text-xs text-muted">{t("app.tagline")}</p>
        </div>
      </div>
      <nav className="ms-auto flex flex-wrap gap-2">
        {BUTTONS.map(({ id, text, prefix }) => (
          <Button key={id} aria-expanded={open[id]} onClick={() => toggle(id, settingsLoaded)} className="aria-expanded:border-accent aria-expanded:bg-accent/10">
            {prefix}
            {t(text)}
          </Button>
        ))}
      </nav>
    </header>
  );
}
