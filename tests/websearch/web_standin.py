#!/usr/bin/python3
"""A stand-in for the web as the poster search meets it: an HTTPS image-search server and a
plain HTTP picture server, both on loopback. It runs only inside a network namespace.

    web_standin.py --dir DIR --cert server.pem --key server.key
                   [--search-port 8443] [--picture-port 8080] [--bind 127.0.0.1]

DIR/config.json is read again at every request (the test replaces it whole):
    {"search": ROUTE,                 the answer to /search
     "searchByQuery": {q: ROUTE},     the answer when the decoded "q" value is q
     "pictures": {path: ROUTE}}       the picture server's answers by path; missing: 404
    ROUTE = {"status": 200, "reason": "", "body": BASE64, "headers": [[k, v], ...],
             "mode": "normal" | "drip" (the body one byte a second) | "big" (bigBytes bytes
             of filler, streamed) | "hang" (never answers), "bigBytes": 0, "delayMs": 0}

Every request is appended to DIR/records.jsonl before it is answered:
    {"server": "search" | "picture", "target", "path", "query", "q" (decoded, UTF-8),
     "version", "headers": [[k, v], ...], "seq"}
"ready" is printed on stdout once both servers listen.
"""

import argparse
import base64
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STOP = threading.Event()
LOCK = threading.Lock()
SEQ = [0]
DIR = "."


def config():
    try:
        with open(os.path.join(DIR, "config.json"), "rb") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def record(entry):
    with LOCK:
        SEQ[0] += 1
        entry["seq"] = SEQ[0]
        with open(os.path.join(DIR, "records.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_kind = "?"

    def version_string(self):
        return "WebStandIn/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        target = self.path
        path, _, query = target.partition("?")
        q = None
        for item in query.split("&"):
            key, _, value = item.partition("=")
            if key == "q" and q is None:
                q = urllib.parse.unquote_to_bytes(value).decode("utf-8", "replace")
        record({"server": self.server_kind, "target": target, "path": path, "query": query, "q": q,
                "version": self.request_version, "headers": [[k, v] for k, v in self.headers.raw_items()]})
        cfg = config()
        if self.server_kind == "search":
            route = (cfg.get("searchByQuery") or {}).get(q) if q is not None else None
            if route is None:
                route = cfg.get("search") if path == "/search" else None
        else:
            route = (cfg.get("pictures") or {}).get(path)
        if route is None:
            route = {"status": 404, "body": base64.b64encode(b"<html>404</html>").decode()}
        self.answer(route)

    def answer(self, route):
        mode = route.get("mode", "normal")
        delay = int(route.get("delayMs", 0)) / 1000.0
        if delay > 0:
            time.sleep(delay)
        if mode == "hang":
            STOP.wait(3600)
            self.close_connection = True
            return
        status = int(route.get("status", 200))
        body = base64.b64decode(route.get("body") or "")
        length = int(route.get("bigBytes", 0)) if mode == "big" else len(body)
        self.send_response(status, route.get("reason") or None)
        extra = [tuple(h) for h in route.get("headers", [])]
        names = {k.lower() for k, _ in extra}
        if "content-type" not in names:
            self.send_header("Content-Type", "text/html")
        if "content-length" not in names:
            self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        try:
            if mode == "drip":
                for i in range(len(body)):
                    if STOP.wait(1.0):
                        return
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            elif mode == "big":
                chunk = b"<p>filler</p>" * 5000
                sent = 0
                while sent < length and not STOP.is_set():
                    piece = chunk[:length - sent]
                    self.wfile.write(piece)
                    sent += len(piece)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class SearchHandler(Handler):
    server_kind = "search"

    def setup(self):
        # The handshake runs in the connection's own thread; a client that refuses the
        # certificate ends only this connection.
        self.request.do_handshake()
        super().setup()


class PictureHandler(Handler):
    server_kind = "picture"


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are part of the tests


def main():
    global DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--search-port", type=int, default=8443)
    parser.add_argument("--picture-port", type=int, default=8080)
    args = parser.parse_args()
    DIR = args.dir

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    search = Server((args.bind, args.search_port), SearchHandler)
    search.socket = context.wrap_socket(search.socket, server_side=True, do_handshake_on_connect=False)
    picture = Server((args.bind, args.picture_port), PictureHandler)
    for server in (search, picture):
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
    print("ready", flush=True)
    try:
        sys.stdin.read()  # ends when the test closes our input
    finally:
        STOP.set()


if __name__ == "__main__":
    main()
