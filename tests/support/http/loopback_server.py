#!/usr/bin/env python3
"""Loopback HTTP server for the network tests; standard library only.

Listens on 127.0.0.1 and 127.0.0.2 with one port (chosen by the system), writes
{"port": N} to --port-file once both sockets listen, and serves scenarios chosen
by path and query. Every request except the control paths is recorded with its
headers in the order they arrived.

With --tls-cert and --tls-key, a connection that opens with a TLS handshake is
served over TLS with that certificate; plain HTTP still works on the same port
(the control paths use it).

Control:
  GET /_requests   the recorded requests as JSON: [{"method", "target", "host",
                   "peer_port", "tls", "headers": [[name, value], ...]}, ...],
                   oldest first; peer_port is the client's port, the same for
                   requests on one connection
  GET /_reset      forgets the recorded requests and every counter, and undoes
                   /_change
  GET /_change     from now on every /file is version 2 (see change_after)

Scenarios:
  /file            a body of `size` bytes (default 1000); byte i is i % 251, or
                   (i + 7) % 251 once the file has "changed" (see change_after).
                   Query parameters, all optional:
      size=N         body length
      etag=T         ETag header, sent as given (quote it yourself: etag="v1")
      lm=T           Last-Modified header
      change_after=K the first K requests see version 1, later ones version 2,
                     whose ETag and Last-Modified are etag2 / lm2
                     (defaults "changed" quoted and "Thu, 02 Jan 2020 00:00:00 GMT")
      size2=N        the body length of version 2 (default: size)
      version_every=M  a new copy every M requests: request k (from 1) sees copy
                     k // M + 1, with ETag "v<copy>" (quoted); the body is version 1
                     for copy 1 and version 2 after it
      norange=1      Range is ignored: always 200 with the whole body
      chunked=1      Transfer-Encoding: chunked, no Content-Length
      chunk=N        bytes per write and per chunk (default 16384)
      type=T         Content-Type (default application/octet-stream)
      disposition=T  Content-Disposition, sent as given
      long_header=N  one more header line, X-Padding, whose value is N letters
      head_delay=S   seconds to wait before the response head
      stall_at=N     after N bytes of the body, wait `stall` seconds (default 60)
      close_at=N     after N bytes of the body, close the connection
      only_first=K   head_delay, stall_at and close_at apply to the first K
                     requests only
      rate=N         the body is sent at about N bytes per second
      rate_at=O      with rate: only a body that begins at offset O is slowed
      limit=N        a request beyond N in flight at once on this path gets 403
      fail_first=K   the first K requests get fail_status (default 503) instead,
                     with Retry-After retry_after when given
      fail_after=K   every request after the K-th gets fail_status instead
      auth=U:P       Basic login required; 401 with WWW-Authenticate otherwise
    Range: "bytes=a-b", "bytes=a-" and "bytes=-n" give 206 with Content-Range;
    a start at or past the end gives 416. If-Range that matches neither the
    current ETag nor the current Last-Modified gives 200 with the whole body.
  /status/CODE     answers CODE with a short body; retry_after=T adds Retry-After
  /redirect        answers `status` (default 302) with Location `to`; with n=K
                   it first redirects K - 1 times to itself (n counting down)
"""

import argparse
import base64
import json
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from dual_listen import HOSTS, serve_on_both


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.counters = {}
        self.in_flight = {}
        self.changed = False

    def reset(self):
        with self.lock:
            self.requests.clear()
            self.counters.clear()
            self.changed = False

    def count(self, key):
        """Counts one more request under `key` and returns the new count."""
        with self.lock:
            self.counters[key] = self.counters.get(key, 0) + 1
            return self.counters[key]

    def enter(self, key):
        with self.lock:
            self.in_flight[key] = self.in_flight.get(key, 0) + 1
            return self.in_flight[key]

    def leave(self, key):
        with self.lock:
            self.in_flight[key] -= 1


STATE = State()
TLS = None  # the server-side TLS context, with --tls-cert


def body_bytes(start, end, version):
    """Bytes start..end-1 of the file: i % 251, shifted by 7 in version 2."""
    shift = 7 if version == 2 else 0
    period = bytes((i + shift) % 251 for i in range(251))
    out = bytearray()
    pos = start
    while pos < end:
        offset = pos % 251
        take = min(251 - offset, end - pos)
        out += period[offset:offset + take]
        pos += take
    return bytes(out)


def parse_range(value, size):
    """(start, end_exclusive) of a single byte range, "unsatisfiable", or None."""
    if not value.startswith("bytes=") or "," in value:
        return None
    first, _, last = value[len("bytes="):].strip().partition("-")
    try:
        if first == "":
            suffix = int(last)
            return (max(0, size - suffix), size) if suffix > 0 else "unsatisfiable"
        start = int(first)
        end = int(last) + 1 if last else size
    except ValueError:
        return None
    if start >= size:
        return "unsatisfiable"
    return start, min(end, size)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "loopback"
    sys_version = ""

    def log_message(self, *args):
        pass

    # -- plumbing -----------------------------------------------------------

    def setup(self):
        self.tls = False
        self.refused = False
        if TLS is not None and self.request.recv(1, socket.MSG_PEEK) == b"\x16":
            try:
                self.request = TLS.wrap_socket(self.request, server_side=True)
                self.tls = True
            except (ssl.SSLError, OSError):
                self.refused = True  # the client didn't trust us: nothing to serve
        super().setup()

    def handle(self):
        if not self.refused:
            super().handle()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_GET(self):
        self.dispatch(send_body=True)

    def do_HEAD(self):
        self.dispatch(send_body=False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.request_body = self.rfile.read(length)
        self.dispatch(send_body=True)

    def dispatch(self, send_body):
        self.send_body = send_body
        url = urllib.parse.urlsplit(self.path)
        self.query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        if url.path == "/_requests":
            with STATE.lock:
                data = json.dumps(STATE.requests).encode()
            return self.reply(200, data, "application/json")
        if url.path == "/_reset":
            STATE.reset()
            return self.reply(200, b"reset", "text/plain")
        if url.path == "/_change":
            with STATE.lock:
                STATE.changed = True
            return self.reply(200, b"changed", "text/plain")
        with STATE.lock:
            STATE.requests.append({
                "method": self.command,
                "target": self.path,
                "host": self.connection.getsockname()[0],
                "peer_port": self.client_address[1],
                "tls": self.tls,
                "headers": [[k, v] for k, v in self.headers.items()],
            })
        if url.path == "/file":
            return self.serve_file()
        if url.path.startswith("/status/"):
            return self.serve_status(int(url.path[len("/status/"):]))
        if url.path == "/redirect":
            return self.serve_redirect()
        return self.reply(404, b"no such scenario", "text/plain")

    def reply(self, status, body, content_type, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.send_body:
            self.wfile.write(body)

    def param(self, name, default=None):
        return self.query.get(name, default)

    def int_param(self, name, default=None):
        value = self.query.get(name)
        return default if value is None else int(value)

    # -- scenarios ----------------------------------------------------------

    def serve_status(self, code):
        extra = []
        if "retry_after" in self.query:
            extra.append(("Retry-After", self.query["retry_after"]))
        self.reply(code, b"status %d" % code, "text/plain", extra)

    def serve_redirect(self):
        n = self.int_param("n", 1)
        status = self.int_param("status", 302)
        if n > 1:
            query = dict(self.query, n=str(n - 1))
            location = "/redirect?" + urllib.parse.urlencode(query)
        else:
            location = self.param("to", "/file")
        self.reply(status, b"moved", "text/plain", [("Location", location)])

    def serve_file(self):
        key = self.path
        limit = self.int_param("limit")
        if limit is not None:
            busy = STATE.enter(key)
            try:
                if busy > limit:
                    return self.reply(403, b"too many connections", "text/plain")
                return self.serve_file_checked(key)
            finally:
                STATE.leave(key)
        return self.serve_file_checked(key)

    def serve_file_checked(self, key):
        count = STATE.count(key)
        fail_first = self.int_param("fail_first", 0)
        fail_after = self.int_param("fail_after")
        if count <= fail_first or (fail_after is not None and count > fail_after):
            extra = []
            if "retry_after" in self.query:
                extra.append(("Retry-After", self.query["retry_after"]))
            return self.reply(self.int_param("fail_status", 503), b"busy", "text/plain", extra)
        if "auth" in self.query and not self.authorised(self.query["auth"]):
            return self.reply(401, b"login required", "text/plain",
                              [("WWW-Authenticate", 'Basic realm="loopback"')])

        change_after = self.int_param("change_after")
        version = 2 if change_after is not None and count > change_after + fail_first else 1
        with STATE.lock:
            if STATE.changed:
                version = 2
        etag = self.param("etag")
        last_modified = self.param("lm")
        if version == 2:
            etag = self.param("etag2", '"changed"')
            last_modified = self.param("lm2", "Thu, 02 Jan 2020 00:00:00 GMT")
        every = self.int_param("version_every")
        if every is not None:
            copy = count // every + 1
            etag = '"v%d"' % copy
            version = 1 if copy == 1 else 2
        self.troubled = count <= self.int_param("only_first", count)

        size = self.int_param("size", 1000)
        if version == 2:
            size = self.int_param("size2", size)
        start, end, status = 0, size, 200
        wanted = self.headers.get("Range")
        if wanted and self.param("norange") != "1" and self.if_range_holds(etag, last_modified):
            span = parse_range(wanted, size)
            if span == "unsatisfiable":
                return self.reply(416, b"", "text/plain",
                                  [("Content-Range", "bytes */%d" % size)])
            if span is not None:
                start, end = span
                status = 206

        delay = float(self.param("head_delay", 0)) if self.troubled else 0
        if delay:
            time.sleep(delay)
        chunked = self.param("chunked") == "1"
        self.send_response(status)
        self.send_header("Content-Type", self.param("type", "application/octet-stream"))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(end - start))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        self.send_header("Accept-Ranges", "none" if self.param("norange") == "1" else "bytes")
        if etag is not None:
            self.send_header("ETag", etag)
        if last_modified is not None:
            self.send_header("Last-Modified", last_modified)
        if "disposition" in self.query:
            self.send_header("Content-Disposition", self.query["disposition"])
        if "long_header" in self.query:
            self.send_header("X-Padding", "a" * int(self.query["long_header"]))
        self.end_headers()
        if self.send_body:
            self.write_body(start, end, version, chunked)

    def authorised(self, login):
        given = self.headers.get("Authorization", "")
        return given == "Basic " + base64.b64encode(login.encode()).decode()

    def if_range_holds(self, etag, last_modified):
        condition = self.headers.get("If-Range")
        if condition is None:
            return True
        if etag is not None and not etag.startswith("W/") and condition == etag:
            return True
        return last_modified is not None and condition == last_modified

    def write_body(self, start, end, version, chunked):
        step = self.int_param("chunk", 16384)
        stall_at = self.int_param("stall_at") if self.troubled else None
        close_at = self.int_param("close_at") if self.troubled else None
        rate = self.int_param("rate")
        if rate is not None and self.int_param("rate_at", start) != start:
            rate = None
        sent = 0
        pos = start
        while pos < end:
            take = min(step, end - pos)
            for mark in (stall_at, close_at):
                if mark is not None and sent < mark:
                    take = min(take, mark - sent)
            if take > 0:
                data = body_bytes(pos, pos + take, version)
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
                else:
                    self.wfile.write(data)
                self.wfile.flush()
                pos += take
                sent += take
                if rate:
                    time.sleep(take / rate)
            if sent == stall_at:
                time.sleep(float(self.param("stall", 60)))
                stall_at = None
            if sent == close_at:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    if args.tls_cert:
        global TLS
        TLS = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        TLS.load_cert_chain(args.tls_cert, args.tls_key)
    port = serve_on_both(Handler, args.port_file)
    print(json.dumps({"port": port}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
