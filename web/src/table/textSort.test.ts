import { describe, expect, it } from "vitest";
import type { DownloadInfo } from "../bridge/records";
import { download } from "../testing/downloads";
import { sortKey, type ColumnId } from "./columns";
import { sortRows } from "./order";

const context = { categories: [], queues: [] };
const collator = new Intl.Collator();

// The plain rule the table's sort must give: texts by the locale's collation, equal texts
// newer first, downloads without a text last (newer first) whichever the direction.
function reference(list: readonly DownloadInfo[], column: ColumnId, desc: boolean): number[] {
  const key = (info: DownloadInfo) => sortKey(column, info, context) as string | undefined;
  return [...list]
    .sort((a, b) => {
      const ka = key(a);
      const kb = key(b);
      if (ka === undefined || kb === undefined) return ka === kb ? b.id - a.id : ka === undefined ? 1 : -1;
      const order = collator.compare(ka, kb) * (desc ? -1 : 1);
      return order !== 0 ? order : b.id - a.id;
    })
    .map((info) => info.id);
}

const TITLES = [
  "تقرير سنوي.pdf",
  "تقرير.pdf",
  "ملف 10.zip",
  "ملف 9.zip",
  "File 10.zip",
  "File 9.zip",
  "file 9.zip",
  "FILE 9.ZIP",
  "résumé.doc",
  "resume.doc",
  "Résumé.doc",
  "re\u0301sume\u0301.doc", // the same text as "résumé.doc" with combining accents
  "Ärger.txt",
  "arger.txt",
  "_notes.txt",
  "(draft).txt",
  "2024-report.pdf",
  "",
  "same.bin",
  "same.bin",
  "same.bin",
];

const downloads = (from: number, titles: readonly string[]) =>
  titles.map((title, i) =>
    download({ id: from + i, title, pageUrl: i % 4 === 0 ? null : `https://site.example/${title}`, dir: `/d/${title}` }),
  );

describe("sorting by a text column", () => {
  it.each(["name", "page", "folder"] as const)("gives the collation's order by %s, ties newer first, before and after new texts", (column) => {
    const first = downloads(1, TITLES);
    // Texts first met by a later sort (a rename, a new download) must take their places among
    // those already placed.
    const later = [...first, ...downloads(100, ["File 95.zip", "résumé (1).doc", "تقرير ب.pdf", "same.bin", "a"])];
    for (const list of [first, later, first.slice(3)]) {
      for (const desc of [false, true]) {
        expect(sortRows(list, { column, desc }, context).map((info) => info.id)).toEqual(reference(list, column, desc));
      }
    }
  });
});
