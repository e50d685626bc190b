// The links of the add-links dialog's text: the pieces between runs of white space that begin
// with http:// or https:// in any letter case, in text order, repeats kept. The program judges
// them again (it keeps only lower-case schemes and drops repeats), so the count shown here is
// what was typed, not what will be added.

const WEB_LINK = /^https?:\/\//i;

export function linksOfText(text: string): string[] {
  return text.split(/\s+/).filter((piece) => WEB_LINK.test(piece));
}
