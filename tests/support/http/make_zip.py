#!/usr/bin/env python3
"""Writes an archive for the tests: make_zip.py OUT ENTRIES.json, a zip archive, or a gzip'd tar
archive when OUT ends with ".tar.gz". ENTRIES.json is a list of
{"name": ..., "text": ..., "mode": 493} (a file; mode as a number, default 0o644),
{"name": ..., "file": "<path>", "mode": 493} (a file with the bytes of another file) or
{"name": ..., "link": "<target>"} (a symbolic link). Names are written as given, "../" included,
so archives that try to leave their folder can be made."""

import io
import json
import stat
import sys
import tarfile
import zipfile


def content(entry):
    if "file" in entry:
        with open(entry["file"], "rb") as f:
            return f.read()
    return entry["text"].encode()


def write_zip(out, entries):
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
                archive.writestr(info, content(entry))


def write_tar_gz(out, entries):
    with tarfile.open(out, "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for entry in entries:
            info = tarfile.TarInfo(entry["name"])
            info.mtime = 1735689600
            if "link" in entry:
                info.type = tarfile.SYMTYPE
                info.linkname = entry["link"]
                archive.addfile(info)
            else:
                data = content(entry)
                info.size = len(data)
                info.mode = entry.get("mode", 0o644)
                archive.addfile(info, io.BytesIO(data))


def main():
    out, entries_file = sys.argv[1], sys.argv[2]
    with open(entries_file) as f:
        entries = json.load(f)
    (write_tar_gz if out.endswith(".tar.gz") else write_zip)(out, entries)


if __name__ == "__main__":
    main()
