// Left-to-right runs inside a right-to-left text: name-template tokens ("{title} {date}"), a
// range such as "(1–16)", a leading "+", a figure with its Latin unit ("192 kbps"). Left to
// the bidirectional algorithm, their braces, brackets and dashes take the Arabic direction and
// the run reads scrambled ("16–1", "title} {"). Each run is wrapped in the isolate marks
// LEFT-TO-RIGHT ISOLATE … POP DIRECTIONAL ISOLATE, which work in option labels and
// placeholders too, where markup can't go.

import { directionOf, type TextLanguage } from "./language";

const LRI = "\u2066";
const PDI = "\u2069";

// A stretch without Arabic letters or Arabic punctuation, from its first character that can
// begin a run to its last that can end one.
const STRETCH = /[^\u0600-\u06ff\s«»][^\u0600-\u06ff«»]*/g;
const RUN = /[A-Za-z0-9{(+[][^]*[A-Za-z0-9})\]+%]|[A-Za-z0-9+]/;

// A text that begins with such a run also begins with a RIGHT-TO-LEFT MARK, so that it still
// reads from the right where a control draws its label left to right (a select's chosen option
// in the real window).
const RLM = "\u200f";

export function isolateLeftToRight(text: string, language: TextLanguage): string {
  if (directionOf(language) !== "rtl") return text;
  const isolated = text.replace(STRETCH, (stretch) => {
    const run = RUN.exec(stretch);
    if (run === null) return stretch;
    const start = run.index;
    const end = start + run[0].length;
    return `${stretch.slice(0, start)}${LRI}${run[0]}${PDI}${stretch.slice(end)}`;
  });
  return isolated.startsWith(LRI) ? RLM + isolated : isolated;
}
