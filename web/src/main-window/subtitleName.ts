// A subtitle track's name in the page's language. The site names its tracks in English; an
// Arabic page names the language itself when the track's code is a plain language tag, and keeps
// the site's name for anything else (automatic captions, chat replays).

import type { TextLanguage } from "../texts/language";

const PLAIN_TAG = /^[a-z]{2,3}(-[A-Z]{2}|-[A-Z][a-z]{3})?$/;

let arabicNames: Intl.DisplayNames | null = null;

export function subtitleName(track: { code: string; name: string }, language: TextLanguage): string {
  if (language !== "ar" || !PLAIN_TAG.test(track.code)) return track.name;
  arabicNames ??= new Intl.DisplayNames("ar", { type: "language", fallback: "none" });
  try {
    return arabicNames.of(track.code) ?? track.name;
  } catch {
    return track.name;
  }
}
