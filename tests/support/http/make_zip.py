#!/usr/bin/env python3
"""Writes a zip archive for the tests: make_zip.py OUT.zip ENTRIES.json, where ENTRIES.json is a
list of {"name": ..., "text": ..., "mode": 493} (a file; mode as a number, default 0o644) or
{"name": ..., "link": "<target>"} (a symbolic link). Names are written as given, "../" included,
so archives that try to leave their folder can be made."""

import json
import stat
import sys
import zipfile


def main():
    out, entries_file = sys.argv[1], sys.argv[2]
    with open(entries_file) as f:
        entries = json.load(f)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"], date_time=(2025, 1, 1, 0, 0, 0))
            info.create_system = 3  # Unix, so the mode bits count
            if "link" in entry:
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                archive.writestr(info, entry["link"])
            else:
                info.external_attr = (stat.S_IFREG | entry.get("mode", 0o644)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, entry["text"])


if __name__ == "__main__":
    main()
