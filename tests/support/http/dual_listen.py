"""Listening on two loopback addresses at once, for the test servers.

Tests reach the same server as 127.0.0.1 and as 127.0.0.2 (another host on the same port),
so that rules about hosts, redirects across hosts and cookies per host can be exercised on
loopback alone.
"""

import json
import os
import threading
from http.server import ThreadingHTTPServer

HOSTS = ("127.0.0.1", "127.0.0.2")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64


def listen_on_both(handler):
    """Binds 127.0.0.1 on a free port, then 127.0.0.2 on the same one."""
    for _ in range(50):
        first = Server((HOSTS[0], 0), handler)
        port = first.server_address[1]
        try:
            second = Server((HOSTS[1], port), handler)
        except OSError:
            first.server_close()
            continue
        return port, (first, second)
    raise SystemExit("no port free on both loopback addresses")


def serve_on_both(handler, port_file, on_port=None):
    """Serves on both addresses from threads of their own, then writes {"port": N} to
    `port_file` (whole, by a rename) so that the test that started us can connect.
    `on_port` hears the port before anything is served."""
    port, servers = listen_on_both(handler)
    if on_port:
        on_port(port)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    temp = port_file + ".tmp"
    with open(temp, "w") as out:
        json.dump({"port": port}, out)
    os.replace(temp, port_file)
    return port
