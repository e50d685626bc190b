#!/usr/bin/env python3
"""A loopback web site of media pages for the tests that run the real yt-dlp; standard
library only.

Serves the files of --root (pages, media files, HLS manifests and segments) on 127.0.0.1 and
127.0.0.2 with one port, and writes {"port": N} to --port-file once it listens. The content
type follows the file's extension. A request whose query holds delay_ms=N is answered N
milliseconds late, so that a test can stop a download of many pieces half way. Range requests
("bytes=a-b", "bytes=a-") are answered 206, as a site's media server does.
"""

import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, unquote, urlsplit

from dual_listen import serve_on_both

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".mp4": "video/mp4",
    ".m4a": "audio/mp4",
    ".m3u8": "application/vnd.apple.mpegurl",
    ".ts": "video/mp2t",
}
ROOT = "."


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        parts = urlsplit(self.path)
        delay = parse_qs(parts.query).get("delay_ms")
        if delay:
            time.sleep(int(delay[0]) / 1000)
        name = os.path.normpath(unquote(parts.path)).lstrip("/")
        path = os.path.join(ROOT, name)
        if name.startswith("..") or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        start, end = 0, len(data) - 1
        ranged = self.headers.get("Range", "")
        status = 200
        if ranged.startswith("bytes="):
            first, _, last = ranged[6:].partition("-")
            if first:
                start = int(first)
                end = min(int(last), end) if last else end
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if status == 206:
            self.send_header("Content-Range", f"bytes {start}-{end}/{len(data)}")
        self.end_headers()
        if body:
            self.wfile.write(data[start : end + 1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    global ROOT
    ROOT = args.root
    serve_on_both(Handler, args.port_file)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
