#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the tests of the self-updates (yt-dlp's and the program's
own) and, with --plain, a plain HTTP one for the services the journeys stand in for (change
notes, problem reports); standard library and the openssl command only.

At start it makes a certificate authority of its own and a server certificate for 127.0.0.1
signed by it, in --folder (ca.pem is what a test client must trust), listens on a free port and
writes {"port": N} to --port-file.

What it serves is read afresh from <folder>/routes.json on every request:
  {"<path>": {"body": "<file in the folder>", "status": 200, "delay_ms": 0, "cut_at": N}}
  body      the answer's body, sent with its whole Content-Length
  status    the status code (default 200)
  delay_ms  a wait before the answer
  cut_at    only the first N bytes of the body are sent, then the connection is dropped
A path (with its query) that is not listed answers 404. Every request is appended to
<folder>/requests.jsonl as {"method", "path", "accept"} before it is answered; a POST is answered
the same way and its record also holds its "body" (as text) and "type" (Content-Type).
"""

import argparse
import json
import os
import ssl
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Velmora test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = ""
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.record({"method": "GET"})
        self.serve_route()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.record({"method": "POST", "body": body, "type": self.headers.get("Content-Type")})
        self.serve_route()

    def record(self, fields):
        fields.update({"path": self.path, "accept": self.headers.get("Accept")})
        with self.log_lock:
            with open(os.path.join(self.folder, "requests.jsonl"), "a") as log:
                log.write(json.dumps(fields) + "\n")

    def serve_route(self):
        try:
            with open(os.path.join(self.folder, "routes.json")) as routes_file:
                route = json.load(routes_file).get(self.path)
        except FileNotFoundError:
            route = None
        if route is None:
            self.answer(404, b"not here")
            return
        time.sleep(route.get("delay_ms", 0) / 1000)
        with open(os.path.join(self.folder, route["body"]), "rb") as body_file:
            body = body_file.read()
        self.answer(route.get("status", 200), body, route.get("cut_at"))

    def answer(self, status, body, cut_at=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if cut_at is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:cut_at])
        self.wfile.flush()
        self.close_connection = True
        self.connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--plain", action="store_true")
    options = parser.parse_args()
    Handler.folder = options.folder

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if not options.plain:
        make_certificates(options.folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(options.folder, "server.pem"),
                                os.path.join(options.folder, "server.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)

    temp = options.port_file + ".tmp"
    with open(temp, "w") as out:
        json.dump({"port": server.server_address[1]}, out)
    os.replace(temp, options.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
