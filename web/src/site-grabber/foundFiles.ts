// Which found files the site grabber shows: those whose name, a blank and address contain the
// filter text, letter case aside; all of them while the filter is empty.

import type { GrabbedFile } from "../bridge/records";

export function shownFiles(files: readonly GrabbedFile[], filter: string): readonly GrabbedFile[] {
  if (filter === "") return files;
  const wanted = filter.toLowerCase();
  return files.filter((file) => `${file.name} ${file.url}`.toLowerCase().includes(wanted));
}
