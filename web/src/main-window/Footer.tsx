// The footer: the About button and the outside tools' versions. Always left to right: it
// holds version numbers and program names.

import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { useMainStore } from "./mainStore";

export function Footer() {
  const { t } = useTranslation();
  const tools = useMainStore((state) => state.tools);
  const aboutOpen = useMainStore((state) => state.open.about);
  const toggle = useMainStore((state) => state.toggleDialog);
  const complete = tools !== null && tools.ytDlp !== null && tools.ffmpeg !== null && tools.deno !== null;

  return (
    <footer dir="ltr" className="flex items-center gap-3 border-t border-border bg-surface px-4 py-2 text-xs">
      <Button aria-expanded={aboutOpen} onClick={() => toggle("about", true)} className="aria-expanded:border-accent aria-expanded:bg-accent/10">
        {t("about.open")}
      </Button>
      {tools !== null &&
        (complete ? (
          <span dir="auto" className="text-muted">{t("footer.tools", { ytdlp: tools.ytDlp, ffmpeg: tools.ffmpeg, deno: tools.deno })}</span>
        ) : (
          <span dir="auto" className="text-danger">{t("footer.toolsMissing")}</span>
        ))}
    </footer>
  );
}
