// The format chooser: one item's download options in groups, its bit rate, subtitles and cut
// section, where it is saved, and Download. Built afresh for every probe reply.

import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bridge/commands";
import { errorCode, errorText } from "../bridge/index";
import type { Category, ProbeOption, ProbeReply } from "../bridge/records";
import { useDownloadStore } from "../frame/downloadStore";
import { formatDuration, formatSize } from "../frame/format";
import { useFrameStore } from "../frame/frameStore";
import { categoryIcon, categoryOf } from "../table/category";
import { isolateLeftToRight } from "../texts/isolate";
import { useLanguage } from "../texts/useLanguage";
import { Button, CloseButton } from "../ui/Button";
import { COMPACT_INPUT_CLASS } from "../ui/fields";
import {
  buildRequest,
  DEFAULT_MP3_BITRATE,
  defaultOption,
  defaultSectionEnd,
  folderShown,
  MP3_BITRATES,
  OPTION_GROUPS,
  optionBytes,
  readSection,
  SUBTITLES_SHOWN,
} from "./formatChoice";
import { subtitleName } from "./subtitleName";
import { Thumbnail } from "./Thumbnail";

// One empty list for every render without settings (a new one each time would count as a change).
const NO_CATEGORIES: readonly Category[] = [];

// Stores a folder chosen with "Change…" as the default download folder, and hands the
// settings as applied to the frame's copy so a later save elsewhere keeps it.
async function rememberFolder(folder: string): Promise<void> {
  const settings = await commands.getSettings();
  useFrameStore.getState().setSettings(await commands.setSettings({ ...settings, downloadDir: folder }));
}

// A plain file shows the icon of its category, not a play mark: there is nothing to play.
function placeholderOf(reply: ProbeReply, categories: readonly Category[]): string {
  const [first] = reply.options;
  const plainFile = first !== undefined && reply.options.every((candidate) => candidate.kind === "file");
  return plainFile ? categoryIcon(categoryOf({ category: "", ext: first.ext }, categories)) : "▶";
}

export function FormatChooser({ reply, onClose }: { reply: ProbeReply; onClose: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const categories = useFrameStore((state) => state.settings)?.categories ?? NO_CATEGORIES;
  const saveDir = useFrameStore((state) => state.saveDir);
  const id = useId();

  const [option, setOption] = useState<ProbeOption | null>(() => defaultOption(reply.options));
  const [bitrate, setBitrate] = useState(DEFAULT_MP3_BITRATE);
  const [langs, setLangs] = useState<string[]>([]);
  const [allSubs, setAllSubs] = useState(false);
  const [embed, setEmbed] = useState(true);
  const [partOn, setPartOn] = useState(false);
  const [from, setFrom] = useState("0:00");
  const [to, setTo] = useState(() => defaultSectionEnd(reply.duration));
  const [exact, setExact] = useState(false);
  const [chosenFolder, setChosenFolder] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [duplicate, setDuplicate] = useState<string | null>(null);

  const subtitles = reply.subtitles ?? [];
  const folder = folderShown(chosenFolder, option, categories, saveDir);
  const section = readSection(from, to);
  const cutting = partOn && option !== null && option.kind !== "file";
  const head = [reply.site, formatDuration(reply.duration)].filter((part) => part !== "").join(" · ");

  const start = async (force: boolean) => {
    if (option === null) return;
    if (cutting && section === null) {
      setError(t("probe.partInvalid"));
      return;
    }
    setError(null);
    setDuplicate(null);
    setStarting(true);
    const store = useDownloadStore.getState();
    const since = store.mark();
    try {
      const info = await commands.start(
        buildRequest({
          probeId: reply.probeId,
          option,
          chosenFolder,
          bitrate,
          force,
          subtitles: { langs, embed },
          section: { on: cutting, start: section?.start ?? 0, end: section?.end ?? 0, exact },
        }),
      );
      store.upsertReply([info], since);
      onClose();
    } catch (failure) {
      if (errorCode(failure) === "duplicate") setDuplicate(errorText(failure));
      else setError(errorText(failure));
    } finally {
      setStarting(false);
    }
  };

  const change = async () => {
    const picked = await commands.chooseFolder(folder).catch(() => null);
    if (picked === null) return;
    setChosenFolder(picked);
    useFrameStore.getState().setSaveDir(picked);
    await rememberFolder(picked).catch(() => {});
  };

  const toggleLang = (code: string) =>
    setLangs((current) => (current.includes(code) ? current.filter((c) => c !== code) : [...current, code]));

  const sizeText = (candidate: ProbeOption) => {
    const bytes = optionBytes(candidate, reply.duration, bitrate);
    return bytes === null ? t("probe.sizeUnknown") : formatSize(bytes, language);
  };

  return (
    <section aria-labelledby={`${id}-title`} className="rounded-xl border border-border bg-surface p-4">
      <div className="flex gap-3">
        <Thumbnail src={reply.thumbnail} placeholder={placeholderOf(reply, categories)} className="h-18 w-32 text-2xl" />
        <div className="min-w-0 flex-1">
          <h2 id={`${id}-title`} title={reply.title} className="line-clamp-2 font-semibold break-words">
            <bdi>{reply.title}</bdi>
          </h2>
          {head !== "" && <p className="mt-1 text-xs text-muted">{head}</p>}
        </div>
        <CloseButton label={t("probe.close")} onClick={onClose} />
      </div>

      {OPTION_GROUPS.map(({ kind, text }) => {
        const group = reply.options.filter((candidate) => candidate.kind === kind);
        if (group.length === 0) return null;
        return (
          <fieldset key={kind} className="mt-4">
            <legend className="mb-2 text-xs font-semibold text-muted uppercase">{t(text)}</legend>
            <div className="flex flex-wrap gap-2">
              {group.map((candidate) => {
                const chosen = option?.id === candidate.id;
                const facts = [candidate.ext.toUpperCase(), candidate.codec ?? "", sizeText(candidate)].filter((p) => p !== "");
                return (
                  <label
                    key={candidate.id}
                    className={`flex min-w-32 cursor-pointer flex-col rounded-lg border px-3 py-2 ${
                      chosen ? "border-accent bg-accent/10" : "border-border hover:bg-surface-2"
                    }`}
                  >
                    <input
                      type="radio"
                      name={`${id}-option`}
                      className="sr-only"
                      checked={chosen}
                      onChange={() => setOption(candidate)}
                    />
                    <span className="font-medium">{candidate.kind === "file" ? t("probe.originalFile") : candidate.label}</span>
                    <span className="text-xs text-muted">{facts.join(" · ")}</span>
                  </label>
                );
              })}
            </div>
          </fieldset>
        );
      })}

      {option?.id === "mp3" && (
        <label className="mt-4 flex items-center gap-2 text-sm">
          {t("probe.bitrate")}
          <select
            value={bitrate}
            onChange={(event) => setBitrate(Number(event.target.value))}
            className={COMPACT_INPUT_CLASS}
          >
            {MP3_BITRATES.map((value) => (
              <option key={value} value={value}>
                {isolateLeftToRight(t("probe.kbps", { value }), language)}
              </option>
            ))}
          </select>
        </label>
      )}

      {option?.kind === "video" && subtitles.length > 0 && (
        <fieldset className="mt-4">
          <legend className="mb-2 text-xs font-semibold text-muted uppercase">{t("probe.subtitles")}</legend>
          <div className="flex flex-wrap gap-1.5">
            {(allSubs ? subtitles : subtitles.slice(0, SUBTITLES_SHOWN)).map((track) => (
              <button
                key={track.code}
                type="button"
                aria-pressed={langs.includes(track.code)}
                onClick={() => toggleLang(track.code)}
                className={`rounded-full border px-2.5 py-0.5 text-xs ${
                  langs.includes(track.code) ? "border-accent bg-accent text-accent-fg" : "border-border hover:bg-surface-2"
                }`}
              >
                {subtitleName(track, language)}
              </button>
            ))}
            {subtitles.length > SUBTITLES_SHOWN && (
              <Button kind="link" className="text-xs" onClick={() => setAllSubs(!allSubs)}>
                {allSubs ? t("probe.fewer") : t("probe.moreSubs", { count: subtitles.length - SUBTITLES_SHOWN })}
              </Button>
            )}
          </div>
          {langs.length > 0 && (
            <div className="mt-2 flex gap-4 text-sm">
              <label className="flex items-center gap-1.5">
                <input type="radio" name={`${id}-subs`} checked={embed} onChange={() => setEmbed(true)} />
                {t("probe.subsEmbed")}
              </label>
              <label className="flex items-center gap-1.5">
                <input type="radio" name={`${id}-subs`} checked={!embed} onChange={() => setEmbed(false)} />
                {t("probe.subsFiles")}
              </label>
            </div>
          )}
        </fieldset>
      )}

      {option !== null && option.kind !== "file" && (
        <div className="mt-4 flex flex-wrap items-center gap-x-3 gap-y-2 text-sm">
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={partOn} onChange={(event) => setPartOn(event.target.checked)} />
            {t("probe.part")}
          </label>
          {partOn && (
            <>
              <TimeField label={t("probe.from")} value={from} placeholder="0:30" onChange={setFrom} />
              <TimeField label={t("probe.to")} value={to} placeholder="1:45" onChange={setTo} />
              <label className="flex items-center gap-1.5">
                <input type="checkbox" checked={exact} onChange={(event) => setExact(event.target.checked)} />
                {t("probe.exact")}
              </label>
              {section === null && <span className="text-danger">{t("probe.partInvalid")}</span>}
            </>
          )}
        </div>
      )}

      <div className="mt-4 flex flex-wrap items-center gap-3 border-t border-border pt-3">
        <span className="text-sm text-muted">{t("probe.saveTo")}</span>
        <span dir="ltr" title={folder} className="min-w-0 flex-1 truncate font-mono text-xs">
          {folder}
        </span>
        <Button onClick={() => void change()}>{t("probe.change")}</Button>
        <Button kind="primary" disabled={option === null || starting || folder === ""} onClick={() => void start(false)}>
          {t("probe.download")}
        </Button>
      </div>

      {duplicate !== null && (
        <div role="alert" className="mt-3 flex flex-wrap items-center gap-3 rounded-md border border-warn/40 bg-warn/10 px-3 py-2 text-warn">
          <span className="min-w-0 flex-1">
            <bdi>{duplicate}</bdi>
          </span>
          <Button disabled={starting} onClick={() => void start(true)}>
            {t("probe.downloadAgain")}
          </Button>
        </div>
      )}
      {error !== null && (
        <p role="alert" className="mt-3 rounded-md border border-danger/40 bg-danger/10 px-3 py-2 text-danger">
          <bdi>{error}</bdi>
        </p>
      )}
    </section>
  );
}

function TimeField(props: { label: string; value: string; placeholder: string; onChange: (text: string) => void }) {
  return (
    <label className="flex items-center gap-1.5">
      {props.label}
      <input
        dir="ltr"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        className={`w-20 tabular-nums ${COMPACT_INPUT_CLASS}`}
      />
    </label>
  );
}
