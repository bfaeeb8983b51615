#!/usr/bin/python3
"""A scripted HTTP or HTTPS server on 127.0.0.1 for the transport tests.

    web_test_server.py --routes ROUTES.json --record RECORD.jsonl [--cert PEM --key PEM]

Binds a free port and prints "READY <port>" once it listens; ends on end of input. Refuses to
run unless loopback is the only network interface (start it in a network namespace).

ROUTES.json: {path: ROUTE}; the path is matched without the query; a missing path answers 404.
ROUTE keys (all optional): "status" [200], "reason", "headers": [[k, v], ...], "body" (text)
or "bodyB64", "delayMs" (a pause before the answer) and "mode":
    "normal"      the answer as given, with Content-Length
    "hang"        read the request, never answer
    "hangBody"    send the status line and headers (Content-Length of "size"), then nothing
    "drip"        headers with Content-Length of "size", then one byte every "intervalMs"
    "huge"        "size" bytes of "x" as the body, sent as fast as the client takes them
    "partial"     headers with Content-Length of "size", "send" bytes of "x", then nothing
    "endlessHeaders"  the status line, then header lines of 1000 bytes without end
A POST's body is read at once, or at "readBytesPerSecond" (in 16 pieces a second, through a
small receive buffer) when that is given.
Every request is appended to the record file as one JSON line: {"target", "method",
"version", "headers": [[k, v], ...]}, written before the answer.
"""

import argparse
import base64
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def only_loopback():
    return sorted(name for _, name in socket.if_nameindex()) == ["lo"]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = {}
    record = None
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        route = Handler.routes.get(self.path.split("?", 1)[0]) or {}
        rate = int(route.get("readBytesPerSecond", 0))
        if rate <= 0:
            self.rfile.read(length)
        else:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            piece = max(1, rate // 16)
            while length > 0:
                got = self.rfile.read(min(piece, length))
                if not got:
                    return
                length -= len(got)
                time.sleep(1 / 16)
        self.answer()

    def answer(self):
        with Handler.lock:
            Handler.record.write(json.dumps({
                "target": self.path, "method": self.command, "version": self.request_version,
                "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
            Handler.record.flush()
        route = Handler.routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 404, "body": "missing"}
        mode = route.get("mode", "normal")
        time.sleep(int(route.get("delayMs", 0)) / 1000.0)
        if mode == "hang":
            time.sleep(3600)
            return
        if mode == "endlessHeaders":
            self.send_response(int(route.get("status", 200)), route.get("reason"))
            self.flush_headers()
            line = b"X-Filler: " + b"y" * 988 + b"\r\n"
            try:
                while True:
                    self.wfile.write(line)
            except (BrokenPipeError, ConnectionResetError, OSError):
                self.close_connection = True
            return
        body = base64.b64decode(route["bodyB64"]) if "bodyB64" in route else route.get("body", "").encode()
        size = int(route.get("size", len(body)))
        self.send_response(int(route.get("status", 200)), route.get("reason"))
        for k, v in route.get("headers", []):
            self.send_header(k, v)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        try:
            if mode == "normal":
                self.wfile.write(body)
            elif mode == "hangBody":
                time.sleep(3600)
            elif mode == "drip":
                for _ in range(size):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(int(route.get("intervalMs", 1000)) / 1000.0)
            elif mode in ("huge", "partial"):
                block = b"x" * 65536
                left = size if mode == "huge" else int(route.get("send", 0))
                while left > 0:
                    self.wfile.write(block[:min(left, len(block))])
                    left -= min(left, len(block))
                self.wfile.flush()
                if mode == "partial":
                    time.sleep(3600)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if not only_loopback():
        sys.stderr.write("web_test_server: refusing to run outside a network namespace\n")
        return 2
    with open(args.routes) as f:
        Handler.routes = json.load(f)
    Handler.record = open(args.record, "a")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
