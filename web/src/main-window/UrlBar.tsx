// The URL bar: a link field and "Find formats". The program's reply judges the link; the bar
// only trims it and refuses an empty one.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { probeLink, useProbeStore } from "../frame/probeStore";
import { Button, Spinner } from "../ui/Button";
import { LARGE_INPUT_CLASS } from "../ui/fields";

export function UrlBar() {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const busy = useProbeStore((state) => state.running > 0);
  const error = useProbeStore((state) => state.error);
  const blank = text.trim() === "";

  const find = () => {
    if (blank || busy) return;
    void probeLink(text.trim());
  };

  return (
    <section>
      <form
        noValidate
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          find();
        }}
      >
        <input
          type="text"
          dir="auto"
          // The page opens with the field ready for a paste.
          autoFocus
          spellCheck={false}
          autoComplete="off"
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder={t("url.placeholder")}
          aria-label={t("url.placeholder")}
          className={`min-w-0 flex-1 ${LARGE_INPUT_CLASS}`}
        />
        <Button type="submit" kind="primary" disabled={blank || busy} className="px-4">
          {busy ? (
            <>
              <Spinner />
              {t("url.finding")}
            </>
          ) : (
            t("url.find")
          )}
        </Button>
      </form>
      {error !== null && (
        <p role="alert" className="mt-2 rounded-md border border-danger/40 bg-danger/10 px-3 py-2 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
    </section>
  );
}
