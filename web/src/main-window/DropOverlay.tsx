// The whole window takes a dropped link: while a link or text is dragged over it a dashed
// frame says so, and the drop probes the link.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { probeLink } from "../frame/probeStore";
import { carriesLink, linkOfDrop } from "./dropLink";

export function DropOverlay() {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);

  useEffect(() => {
    // Entering a child leaves its parent: count the enters so the frame goes only when the
    // pointer leaves the window.
    let depth = 0;
    const over = (event: DragEvent) => {
      if (!event.dataTransfer || !carriesLink([...event.dataTransfer.types])) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    };
    const enter = (event: DragEvent) => {
      if (!event.dataTransfer || !carriesLink([...event.dataTransfer.types])) return;
      depth += 1;
      setShown(true);
    };
    const leave = () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) setShown(false);
    };
    const drop = (event: DragEvent) => {
      depth = 0;
      setShown(false);
      if (!event.dataTransfer || !carriesLink([...event.dataTransfer.types])) return;
      event.preventDefault();
      const link = linkOfDrop({
        uriList: event.dataTransfer.getData("text/uri-list"),
        text: event.dataTransfer.getData("text/plain"),
      });
      if (link !== null) void probeLink(link);
    };
    window.addEventListener("dragenter", enter);
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", drop);
    return () => {
      window.removeEventListener("dragenter", enter);
      window.removeEventListener("dragover", over);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", drop);
    };
  }, []);

  if (!shown) return null;
  return (
    <div className="pointer-events-none fixed inset-3 z-50 flex items-center justify-center rounded-2xl border-4 border-dashed border-accent bg-bg/80">
      <p className="text-xl font-semibold text-accent">{t("drop.hint")}</p>
    </div>
  );
}
