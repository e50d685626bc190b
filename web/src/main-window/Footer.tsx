// The footer: the About button and the outside tools' versions. Always left to right: it
// holds version numbers and program names. Only yt-dlp and ffmpeg are needed for video and
// audio: when one of them is missing the footer says which; deno is shown when it is there.

import { useTranslation } from "react-i18next";
import { useMainStore } from "../frame/mainStore";
import { Button } from "../ui/Button";

export function Footer() {
  const { t } = useTranslation();
  const tools = useMainStore((state) => state.tools);
  const aboutOpen = useMainStore((state) => state.open.about);
  const toggle = useMainStore((state) => state.toggleDialog);
  const missing: string[] = [];
  if (tools?.ytDlp === null) missing.push("yt-dlp");
  if (tools?.ffmpeg === null) missing.push("ffmpeg");
  const versions = tools === null ? "" : t(tools.deno === null ? "footer.toolsNoDeno" : "footer.tools", { ytdlp: tools.ytDlp, ffmpeg: tools.ffmpeg, deno: tools.deno });

  return (
    <footer dir="ltr" className="flex items-center gap-3 border-t border-border bg-surface px-4 py-2 text-xs">
      <Button aria-expanded={aboutOpen} onClick={() => toggle("about", true)} className="aria-expanded:border-accent aria-expanded:bg-accent/10">
        {t("about.open")}
      </Button>
      {tools !== null &&
        (missing.length === 0 ? (
          <span dir="auto" className="text-muted">{versions}</span>
        ) : (
          <span dir="auto" className="text-danger">{t("footer.toolsMissing", { tools: missing.join(", ") })}</span>
        ))}
    </footer>
  );
}
