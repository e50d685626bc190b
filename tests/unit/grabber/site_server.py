#!/usr/bin/env python3
"""A small web site on loopback for the site-crawl tests; standard library only.

Listens on 127.0.0.1 and 127.0.0.2 with one port, writes {"port": N} to
--port-file once both listen, and serves the routes of the --site file:

  {"routes": [{"path": "/a.html", ...}, ...]}

A route matches on the request target (path and query); one with "host" matches
only on that address and wins over one without. Route members, all optional:
  status      answer status (default 200)
  type        Content-Type (default text/html; null sends none)
  body        the body text; "{port}" in it (and in location) becomes the port
  size        a body of this many "x" instead
  chunked     true: Transfer-Encoding chunked, no Content-Length
  location    Location header
  delay       seconds to wait before the answer
  body_delay  seconds to wait between the head and the body
A request in absolute form (the server acting as a proxy) matches by the
address's host name and its path. Anything else gets 404. GET /_requests lists the requests so far as
[{"host", "target"}, ...], oldest first.
"""

import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support/http"))
from dual_listen import HOSTS, serve_on_both  # noqa: E402

LOCK = threading.Lock()
REQUESTS = []
ROUTES = []
PORT = 0


def find_route(host, target):
    fallback = None
    for route in ROUTES:
        if route["path"] != target:
            continue
        if route.get("host") == host:
            return route
        if "host" not in route and fallback is None:
            fallback = route
    return fallback


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        host, target = self.connection.getsockname()[0], self.path
        if target.startswith("http://"):
            parts = urllib.parse.urlsplit(target)
            host = parts.hostname
            target = parts.path + ("?" + parts.query if parts.query else "")
        if target == "/_requests":
            with LOCK:
                self.answer(200, "application/json", json.dumps(REQUESTS).encode())
            return
        with LOCK:
            REQUESTS.append({"host": host, "target": target})
        route = find_route(host, target)
        if route is None:
            self.answer(404, "text/plain", b"not here")
            return
        time.sleep(route.get("delay", 0))
        if "size" in route:
            body = b"x" * route["size"]
        else:
            body = route.get("body", "").replace("{port}", str(PORT)).encode()
        extra = {}
        if "location" in route:
            extra["Location"] = route["location"].replace("{port}", str(PORT))
        self.answer(route.get("status", 200), route.get("type", "text/html"), body, extra,
                    route.get("chunked", False), route.get("body_delay", 0))

    def answer(self, status, content_type, body, extra=None, chunked=False, body_delay=0):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        time.sleep(body_delay)
        if chunked:
            if body:
                self.wfile.write(b"%x\r\n" % len(body) + body + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    with open(args.site) as site:
        ROUTES.extend(json.load(site)["routes"])

    def remember(port):
        global PORT
        PORT = port

    serve_on_both(Handler, args.port_file, remember)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
