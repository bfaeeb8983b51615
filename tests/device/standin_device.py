#!/usr/bin/python3
"""Stand-in Ulvo device for tests.

One process plays one or more Ulvo devices on this machine's loopback, each on an IPv4
address of its own: UDP 6677 (discovery probe, room request, CUE request), HTTP 80
(catalogue, covers, metadata and cover posts, announcement, show command) and FTP 21
(pyftpdlib, account "ADM"). A JSON file scripts the devices; everything they receive is
appended to a record file as JSON lines.

It refuses to run unless the only network interface is loopback: it binds the device's
fixed ports on every address and answers broadcasts, which must never reach a real network.
Start it inside a network namespace of its own (scripts/in-netns.sh).

    standin_device.py --config CONFIG.json --record RECORD.jsonl

Control over stdin, one command a line; answers on stdout:
    (start-up, every socket bound)          -> READY
    reload      re-read the config file     -> RELOADED <generation>   or  ERROR <text>
    send <from-ip> <to-ip> <to-port> [<base64>]
                send a datagram from a device's UDP socket (any local address) -> SENT
    burst <from-ip> <to-ip> <to-port> <count> [<base64>]
                send count datagrams as fast as they go, from the device's port 6677 when
                from-ip is a device, else from a free port of from-ip; answers once all are
                out -> BURST <sent> (datagrams the system took; loopback drops what the
                receiver has no room for without telling)
    flood <from-ip> <to-ip> <to-port> <per-second> <seconds> [<base64>]
                send per-second datagrams a second, evenly, for seconds (0: until stopped),
                in a thread of its own; answers at once -> FLOODING <number>
    unflood [<number>]
                stop that flood, or every flood; waits for them -> UNFLOODED <sent in all>
    stop        (or end of input, or SIGTERM) ends the process

Config file:
    {"generation": 1, "devices": [DEVICE, ...]}
DEVICE (every key optional; defaults in brackets). BYTES is a JSON string, taken as UTF-8,
or {"b64": "..."} for raw bytes.
    ip              device address ["127.0.0.1"]; other addresses are added to lo (/24)
    id, name, version                 discovery answer fields ["A7", "Sala", "3"]
    answer          BYTES, the whole probe answer [ULVOSYSTEM;<id>;<version>;<name>]
    answersProbe    answer "TOC-TOC" [true]
    probeScope      "any": answer every probe that is not unicast to another device;
                    "subnet": only 255.255.255.255 and x.y.z.255 of the device's /24 ["any"]
    answerDelayMs, answerRepeat       [0, 1]; each copy has "{n}" replaced by its number, 1 up
    roomReply       BYTES answering "NEED_UPLOAD;..." [none: no answer]; roomDelayMs [0]
    cueReply        BYTES answering "CREATE_CUE;..." [none: no answer]; cueDelayMs [0]
    cueBuild        without cueReply: a device-side folder F. "CREATE_CUE;<path>" (the folder's
                    name after the path's last "\\" or "/") then writes a CUE sheet of the
                    folder's files in the FTP home, <ftpHome>/<name>/<name>.cue, one track a
                    file in name order, and answers "OK_CUE;F/<name>/<name>.cue"; a folder
                    that is not there answers "KO_CUE;cartella non trovata" [none]
    httpMode        "normal", "hang" (accept, read the request, never answer), "drop" (close
                    without an answer), "off" (nothing listens on port 80) ["normal"]
    httpDelayMs     pause before every answer [0]
    catalogue       BYTES for GET /ulvo/desk/movie_list.php ["[]"]; catalogueStatus [200]
    covers          {name: BYTES} for GET /ulvo/img/repo/norm/<name> (percent-decoded,
                    as Latin-1 or UTF-8); a missing name answers 404; coverStatus [200]
    postStatus      status of both multipart posts [200]
    announceReply   BYTES for GET /ulvo/desk/movie_uploaded.php [generated:
                    "Upload OK ID[<n>]", n counting up from announceFirstId [1001]]
    routes          {path: {"status", "reason", "body": BYTES, "headers": [[k, v], ...],
                    "mode", "delayMs", and the SHAPE keys below}}: fixed answer for a path
                    (query ignored); wins over the services above
    catalogueShape, coverShape, postShape
                    SHAPE of the catalogue's answer, of every answer under
                    /ulvo/img/repo/norm/ (404s included), of both multipart posts' answers
                    [plain: all at once, with Content-Length]
SHAPE (every key optional): how an answer goes out. A SHAPE other than plain writes an
"http_sent" record when the answer ends.
    dripBytesPerSecond  send the body at this pace, in pieces of rate/10 bytes (at least
                    one byte) [0: all at once]
    dripHeaders     drip the status line and headers too, at the same pace [false]
    hangAfterBytes  after the headers and this many bytes of the body (as framed on the
                    wire), send nothing more and keep the connection open until the device
                    stops; 0 hangs right after the headers [none]
    framing         "length" (Content-Length, unless the route gives its own), "close" (no
                    length, "Connection: close", the end of the body closes the
                    connection), "chunked" (Transfer-Encoding: chunked, 64 KiB chunks)
                    ["length"]
    generate        a body made while it is sent, never held whole; it replaces the fixed
                    body, also of an error status:
                    {"kind": "junk", "size": N, "fill": BYTES ["x"]}: N bytes, fill repeated;
                    {"kind": "catalogue", "count": N, "entry": BYTES}: a JSON array of N
                    entries, the entry's text with every "{i}" replaced by 1, 2, .. N (the
                    default entry has every field of a catalogue entry, id "{i}" and title
                    "Film {i}"). Its Content-Length is computed beforehand.
BYTES may also be {"file": PATH}: the bytes of that file (the C++ driver passes values
above 1 MiB this way).
    ftpHome         login folder of the FTP account (made when missing); empty: no FTP [""]
    ftpPassword     [environment ULVO_FTP_PASSWORD, else "dadezoz"]
    ftpStorReply    reply to every STOR instead of storing, e.g. "552 Disk full" [none]
    ftpDelays       {key: ms}: a command name ("MKD") waits that long before it is handled;
                    a reply code ("226") waits that long before it is sent [{}]
    ftpDropAfterBytes
                    once a STOR's data connection has brought this many bytes, keep them,
                    reset that connection (no orderly close) and answer ftpDropReply on
                    the control connection; a client that ends its data first is served
                    as usual [none: read every STOR to its end]
    ftpDropReply    the reply after such a drop: "426 ..." or "451 ..." owns up to it,
                    "226 Transfer complete." lies ["426 Connection closed; transfer aborted."]
    ftpReadBytesPerSecond
                    a slow device: every data connection is read at about this pace [0: at once]

Records (one JSON object a line, each with "seq" and "time"; bytes are JSON strings holding
one character per byte, U+0000..U+00FF; "device" is the address of the device that handled
the event, null for a datagram to a broadcast or other non-device address). A record is
written before the device answers what it records.
    {"kind": "udp", "from", "fromPort", "to", "toPort", "device", "data"}
    {"kind": "udp_sent", "from", "to", "toPort", "data"}
    {"kind": "http", "device", "client", "method", "target", "path", "pathDecoded", "query",
     "queryDecoded", "params": [[k, v], ...], "version", "headers": [[k, v], ...], "body",
     "bodyLength", "chunked", "status" (int, or "hang" / "drop"),
     "parts": [{"name", "filename", "headers": [[k, v], ...], "contentType", "charset",
                "transferEncoding", "raw" (bytes between the part's headers and the next
                boundary), "decoded" (the standard parser's value, transfer encoding
                undone), "text" (decoded read in the part's charset, else Latin-1)}],
     "multipartError" (when the body could not be parsed)}
    {"kind": "ftp", "device", "event": "connect" | "command" | "login" | "login_failed" |
     "stored" | "disconnect", ...}: command has "cmd", "arg" (PASS masked); login has
     "user"; stored has "path" (relative to the home), "size", "sha256", "complete",
     "dropped" (the device cut the data connection, see ftpDropAfterBytes; complete is
     then false) and "type" ("A" or "I", as announced; the bytes are stored as they came
     either way)
    {"kind": "control", "event": "reloaded", "generation"}
    {"kind": "cue", "device", "folder", "path" (relative to the FTP home), "tracks": [names]}:
     a sheet made by cueBuild, written before its answer
    {"kind": "http_sent", "device", "path", "status", "bodyBytes" (bytes after the head
     handed to the system), "length" (the body's full length), "outcome": "complete" |
     "hang" (written when the hang ends, at stop) | "client_gone" | "stopped"}: the end of
     a shaped answer, written after it
    {"kind": "udp_burst", "from", "to", "toPort", "count", "sent", "data"}: one per burst,
     written after it; the datagrams themselves are not recorded one by one
    {"kind": "udp_flood", "event": "start", "flood" (its number), "from", "to", "toPort",
     "perSecond", "seconds", "data"} and {"kind": "udp_flood", "event": "end", "flood",
     "sent"}
"""

import argparse
import base64
import email.parser
import email.policy
import errno
import hashlib
import json
import os
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import IOLoop, RetryError
from pyftpdlib.servers import FTPServer

UDP_PORT = 6677
HTTP_PORT = 80
FTP_PORT = 21
IP_PKTINFO = 8  # Linux; the socket module of this Python does not export it
FTP_USER = "ADM"

STOP = threading.Event()


def fail(text):
    sys.stderr.write("standin_device: %s\n" % text)
    sys.stderr.flush()
    os._exit(2)


def as_bytes(value, default=b""):
    if value is None:
        return default
    if isinstance(value, dict):
        if "file" in value:
            with open(value["file"], "rb") as f:
                return f.read()
        return base64.b64decode(value.get("b64", ""))
    return str(value).encode("utf-8")


def latin1(data):
    return data.decode("latin-1")


def clean(value):
    """Text that a parser decoded with surrogateescape goes back to one character per byte."""
    if isinstance(value, str):
        try:
            value.encode("utf-8")
            return value
        except UnicodeEncodeError:
            return latin1(value.encode("utf-8", "surrogateescape"))
    if isinstance(value, dict):
        return {k: clean(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [clean(v) for v in value]
    return value


# ---------------------------------------------------------------------------------------
# Record file


class Recorder:
    def __init__(self, path):
        self._lock = threading.Lock()
        self._file = open(path, "ab", buffering=0)
        self._seq = 0

    def write(self, kind, **fields):
        with self._lock:
            self._seq += 1
            record = {"kind": kind, "seq": self._seq, "time": round(time.time(), 6)}
            record.update(clean(fields))
            line = json.dumps(record, ensure_ascii=False) + "\n"
            self._file.write(line.encode("utf-8"))


RECORDER = None


# ---------------------------------------------------------------------------------------
# Script


DEFAULT_ENTRY = (b'{"id":"{i}","film_name":"Film {i}","position":"Generic.jpg","director":"","year":1999,'
                 b'"genre":"Drama","duration":"120","plot":"","cast":"","iso":"Film {i}.iso",'
                 b'"path":"/media/{i}","media_type":1}')
CHUNK = 64 * 1024


def digits_up_to(n):
    """The number of decimal digits written when counting from 1 to n."""
    total, width, low = 0, 1, 1
    while low <= n:
        high = min(n, low * 10 - 1)
        total += (high - low + 1) * width
        width, low = width + 1, low * 10
    return total


class GeneratedBody:
    """A body made while it is sent, never held whole: junk bytes or a catalogue of N entries."""

    def __init__(self, raw):
        self.kind = raw.get("kind")
        if self.kind == "junk":
            self.size = int(raw.get("size", 0))
            self.fill = as_bytes(raw.get("fill"), b"x") or b"x"
        elif self.kind == "catalogue":
            self.count = int(raw.get("count", 0))
            self.pieces = as_bytes(raw.get("entry"), DEFAULT_ENTRY).split(b"{i}")
        else:
            raise ValueError("unknown generated body %r" % self.kind)

    def length(self):
        if self.kind == "junk":
            return self.size
        if self.count == 0:
            return 2
        fixed = sum(len(p) for p in self.pieces)
        return 2 + (self.count - 1) + self.count * fixed + (len(self.pieces) - 1) * digits_up_to(self.count)

    def chunks(self):
        if self.kind == "junk":
            block = self.fill * max(1, CHUNK // len(self.fill))
            left = self.size
            while left > 0:
                piece = block[:left]
                left -= len(piece)
                yield piece
            return
        yield b"["
        batch = 500
        for first in range(1, self.count + 1, batch):
            last = min(self.count, first + batch - 1)
            text = b",".join(str(i).encode().join(self.pieces) for i in range(first, last + 1))
            yield (b"," + text) if first > 1 else text
        yield b"]"


class Shape:
    """How an answer goes out: its pace, its framing, a hang part-way, a generated body."""

    def __init__(self, raw):
        raw = raw or {}
        self.drip = int(raw.get("dripBytesPerSecond", 0))
        self.drip_headers = bool(raw.get("dripHeaders", False))
        hang = raw.get("hangAfterBytes")
        self.hang_after = None if hang is None else int(hang)
        self.framing = raw.get("framing", "length")
        self.generate = GeneratedBody(raw["generate"]) if raw.get("generate") else None
        if self.framing not in ("length", "close", "chunked"):
            raise ValueError("unknown framing %r" % self.framing)

    def plain(self):
        return self.drip <= 0 and self.hang_after is None and self.framing == "length" and self.generate is None


class Device:
    """One virtual device's script, read-only once built."""

    def __init__(self, raw):
        self.raw = raw
        self.ip = raw.get("ip", "127.0.0.1")
        self.id = str(raw.get("id", "A7"))
        self.name = str(raw.get("name", "Sala"))
        self.version = str(raw.get("version", "3"))
        default_answer = ("ULVOSYSTEM;%s;%s;%s" % (self.id, self.version, self.name)).encode("utf-8")
        self.answer = as_bytes(raw.get("answer"), default_answer)
        self.answers_probe = bool(raw.get("answersProbe", True))
        self.probe_scope = raw.get("probeScope", "any")
        self.answer_delay = int(raw.get("answerDelayMs", 0)) / 1000.0
        self.answer_repeat = int(raw.get("answerRepeat", 1))
        self.room_reply = None if raw.get("roomReply") is None else as_bytes(raw["roomReply"])
        self.room_delay = int(raw.get("roomDelayMs", 0)) / 1000.0
        self.cue_reply = None if raw.get("cueReply") is None else as_bytes(raw["cueReply"])
        self.cue_delay = int(raw.get("cueDelayMs", 0)) / 1000.0
        self.cue_build = None if raw.get("cueBuild") is None else str(raw["cueBuild"])
        self.http_mode = raw.get("httpMode", "normal")
        self.http_delay = int(raw.get("httpDelayMs", 0)) / 1000.0
        self.catalogue = as_bytes(raw.get("catalogue"), b"[]")
        self.catalogue_status = int(raw.get("catalogueStatus", 200))
        self.covers = {name: as_bytes(v) for name, v in (raw.get("covers") or {}).items()}
        self.cover_status = int(raw.get("coverStatus", 200))
        self.post_status = int(raw.get("postStatus", 200))
        self.announce_reply = None if raw.get("announceReply") is None else as_bytes(raw["announceReply"])
        self.announce_first_id = int(raw.get("announceFirstId", 1001))
        self.routes = raw.get("routes") or {}
        self.catalogue_shape = Shape(raw.get("catalogueShape"))
        self.cover_shape = Shape(raw.get("coverShape"))
        self.post_shape = Shape(raw.get("postShape"))
        self.route_shapes = {path: Shape(r) for path, r in self.routes.items()}
        self.ftp_home = raw.get("ftpHome") or ""
        self.ftp_password = raw.get("ftpPassword") or os.environ.get("ULVO_FTP_PASSWORD") or "dadezoz"
        self.ftp_stor_reply = raw.get("ftpStorReply")
        self.ftp_delays = {str(k): int(v) / 1000.0 for k, v in (raw.get("ftpDelays") or {}).items()}
        drop = raw.get("ftpDropAfterBytes")
        self.ftp_drop_after = None if drop is None else int(drop)
        self.ftp_drop_reply = str(raw.get("ftpDropReply") or "426 Connection closed; transfer aborted.")
        self.ftp_read_rate = int(raw.get("ftpReadBytesPerSecond") or 0)
        for mode in [self.http_mode] + [r.get("mode", "normal") for r in self.routes.values()]:
            if mode not in ("normal", "hang", "drop", "off"):
                raise ValueError("unknown httpMode %r" % mode)
        if self.probe_scope not in ("any", "subnet"):
            raise ValueError("unknown probeScope %r" % self.probe_scope)
        socket.inet_aton(self.ip)

    def hears_broadcast(self, to):
        if self.probe_scope == "any" or to == "255.255.255.255":
            return True
        return to.rsplit(".", 1)[0] == self.ip.rsplit(".", 1)[0] and to.endswith(".255")


class Script:
    def __init__(self):
        self._lock = threading.Lock()
        self.generation = 0
        self.devices = {}  # ip -> Device
        self._announce_ids = {}  # ip -> next identifier

    def load(self, path):
        with open(path, "rb") as f:
            data = json.loads(f.read().decode("utf-8"))
        devices = {}
        for raw in data.get("devices", []):
            d = Device(raw)
            if d.ip in devices:
                raise ValueError("two devices on %s" % d.ip)
            devices[d.ip] = d
        with self._lock:
            self.generation = int(data.get("generation", self.generation + 1))
            for ip, d in devices.items():
                old = self.devices.get(ip)
                if old is None or old.announce_first_id != d.announce_first_id:
                    self._announce_ids[ip] = d.announce_first_id
            self.devices = devices
        return devices

    def device(self, ip):
        with self._lock:
            return self.devices.get(ip)

    def all(self):
        with self._lock:
            return list(self.devices.values())

    def next_announce_id(self, ip):
        with self._lock:
            n = self._announce_ids.get(ip, 1001)
            self._announce_ids[ip] = n + 1
            return n


SCRIPT = Script()


# ---------------------------------------------------------------------------------------
# Addresses


def ensure_address(ip):
    """Makes ip a local address, adding it to lo when it is not one yet."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind((ip, 0))
        return
    except OSError as e:
        if e.errno != errno.EADDRNOTAVAIL:
            raise
    finally:
        probe.close()
    result = subprocess.run(["ip", "addr", "add", ip + "/24", "dev", "lo"], capture_output=True, text=True)
    if result.returncode != 0 and "File exists" not in result.stderr:
        raise OSError("cannot add %s to lo: %s" % (ip, result.stderr.strip()))


def check_isolated():
    names = [name for _, name in socket.if_nameindex()]
    if names != ["lo"]:
        fail("refusing to run outside a network namespace of its own (interfaces: %s); "
             "use scripts/in-netns.sh" % ", ".join(names))


# ---------------------------------------------------------------------------------------
# UDP


class UdpEndpoint:
    """A socket on port 6677: per device address, or the wildcard one for broadcasts."""

    def __init__(self, ip):
        self.ip = ip
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        if ip == "0.0.0.0":
            self.sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.sock.bind((ip, UDP_PORT))
        self.sock.settimeout(0.2)
        self.closing = False
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    def close(self):
        self.closing = True
        self.thread.join(2)
        self.sock.close()

    def sendto(self, data, to, port):
        self.sock.sendto(data, (to, port))
        RECORDER.write("udp_sent", **{"from": self.ip, "to": to, "toPort": port, "data": latin1(data)})

    def _run(self):
        while not self.closing and not STOP.is_set():
            try:
                data, ancillary, _, source = self.sock.recvmsg(65536, socket.CMSG_SPACE(12))
            except socket.timeout:
                continue
            except OSError:
                if self.closing:
                    return
                raise
            to = self.ip
            for level, kind, payload in ancillary:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(payload) >= 12:
                    to = socket.inet_ntoa(payload[8:12])
            try:
                on_datagram(self, data, source, to)
            except Exception as e:  # a bad datagram must not stop the device
                sys.stderr.write("udp: %r\n" % e)


UDP = {}  # ip -> UdpEndpoint ("0.0.0.0" is the wildcard)


def reply_later(endpoint_ip, data, to, delay, repeat=1):
    def send():
        endpoint = UDP.get(endpoint_ip)
        if endpoint is None:
            return
        for n in range(1, repeat + 1):
            try:
                endpoint.sendto(data.replace(b"{n}", b"%d" % n), to[0], to[1])
            except OSError as e:
                sys.stderr.write("udp send: %r\n" % e)

    if delay > 0:
        t = threading.Timer(delay, send)
        t.daemon = True
        t.start()
    else:
        send()


def on_datagram(endpoint, data, source, to):
    # The wildcard socket gets what is not addressed to a device: broadcasts and the like.
    unicast = SCRIPT.device(to)
    broadcast = unicast is None
    devices = [d for d in SCRIPT.all() if d.hears_broadcast(to)] if broadcast else [unicast]
    RECORDER.write("udp", **{"from": source[0], "fromPort": source[1], "to": to, "toPort": UDP_PORT,
                             "device": None if broadcast else unicast.ip, "data": latin1(data)})
    for d in devices:
        if d.ip not in UDP:
            continue
        if data == b"TOC-TOC":
            if d.answers_probe:
                reply_later(d.ip, d.answer, source, d.answer_delay, d.answer_repeat)
        elif broadcast:
            continue
        elif data.startswith(b"NEED_UPLOAD;"):
            if d.room_reply is not None:
                reply_later(d.ip, d.room_reply, source, d.room_delay)
        elif data.startswith(b"CREATE_CUE;"):
            if d.cue_reply is not None:
                reply_later(d.ip, d.cue_reply, source, d.cue_delay)
            elif d.cue_build is not None:
                reply_later(d.ip, build_cue(d, data[len(b"CREATE_CUE;"):]), source, d.cue_delay)


def build_cue(device, request):
    """Writes the CUE sheet of an uploaded folder, as a device does, and gives the answer."""
    path = request.decode("utf-8", "replace")
    name = path.replace("\\", "/").rstrip("/").rsplit("/", 1)[-1]
    folder = os.path.join(device.ftp_home, name) if device.ftp_home and name not in ("", ".", "..") else ""
    if not folder or not os.path.isdir(folder):
        return b"KO_CUE;cartella non trovata"
    sheet = name + ".cue"
    tracks = sorted(f for f in os.listdir(folder)
                    if f != sheet and not f.startswith(".") and os.path.isfile(os.path.join(folder, f)))
    lines = ['PERFORMER "Ulvo"', 'TITLE "%s"' % name]
    for number, track in enumerate(tracks, 1):
        kind = "WAVE" if track.lower().endswith((".wav", ".aif", ".flac")) else "MP3"
        lines += ['FILE "%s" %s' % (track, kind), "  TRACK %02d AUDIO" % number,
                  '    TITLE "%s"' % os.path.splitext(track)[0], "    INDEX 01 00:00:00"]
    with open(os.path.join(folder, sheet), "w", encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")
    RECORDER.write("cue", device=device.ip, folder=name, path=name + "/" + sheet, tracks=tracks)
    return ("OK_CUE;%s/%s/%s" % (device.cue_build.rstrip("/"), name, sheet)).encode("utf-8")


# ---------------------------------------------------------------------------------------
# HTTP


def split_multipart(body, boundary):
    """The raw bytes of each part, exactly as sent (for comparison with the parser's view)."""
    delimiter = b"\r\n--" + boundary
    sections = (b"\r\n" + body).split(delimiter)
    raws = []
    for section in sections[1:]:
        if section.startswith(b"--"):
            break
        header_end = section.find(b"\r\n\r\n")
        raws.append(section[header_end + 4:] if header_end >= 0 else b"")
    return raws


def parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"MIME-Version: 1.0\r\nContent-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        raise ValueError("not a multipart body")
    boundary = message.get_boundary()
    raws = split_multipart(body, boundary.encode("latin-1")) if boundary else []
    parts = []
    for index, part in enumerate(message.iter_parts()):
        decoded = part.get_payload(decode=True) or b""
        charset = part.get_content_charset()
        try:
            text = decoded.decode(charset or "latin-1")
        except (LookupError, UnicodeDecodeError):
            text = decoded.decode("latin-1")
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "headers": [[k, str(v)] for k, v in part.raw_items()],
            "contentType": part.get("Content-Type") and str(part.get("Content-Type")),
            "charset": charset,
            "transferEncoding": part.get("Content-Transfer-Encoding")
            and str(part.get("Content-Transfer-Encoding")),
            "raw": latin1(raws[index]) if index < len(raws) else None,
            "decoded": latin1(decoded),
            "text": text,
        })
    return parts


MAX_RECORDED_BODY = 16 * 1024 * 1024


class Stopped(Exception):
    pass


class Pacer:
    """Cuts what is sent into pieces that go out at a set number of bytes per second."""

    def __init__(self, rate):
        self.rate = rate
        self.start = None
        self.sent = 0

    def pieces(self, data):
        if self.rate <= 0:
            if data:
                yield data
            return
        if self.start is None:
            self.start = time.monotonic()
        step = max(1, self.rate // 10)
        for offset in range(0, len(data), step):
            piece = data[offset:offset + step]
            wait = self.start + self.sent / self.rate - time.monotonic()
            if wait > 0 and STOP.wait(wait):
                raise Stopped()
            yield piece
            self.sent += len(piece)


class DeviceHttpHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "UlvoStandIn/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def do_HEAD(self):
        self._serve()

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body, True
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return (self.rfile.read(length) if length else b""), False

    def _serve(self):
        ip = self.server.device_ip
        device = SCRIPT.device(ip)
        body, chunked = self._read_body()
        target = self.path
        path, _, query = target.partition("?")
        path_bytes = urllib.parse.unquote_to_bytes(path)
        record = {
            "device": ip,
            "client": self.client_address[0],
            "method": self.command,
            "target": target,
            "path": path,
            "pathDecoded": latin1(path_bytes),
            "query": query,
            "queryDecoded": latin1(urllib.parse.unquote_to_bytes(query)),
            "params": [[latin1(urllib.parse.unquote_to_bytes(k)), latin1(urllib.parse.unquote_to_bytes(v))]
                       for k, _, v in (item.partition("=") for item in query.split("&") if item)],
            "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.raw_items()],
            "body": latin1(body[:MAX_RECORDED_BODY]),
            "bodyLength": len(body),
            "chunked": chunked,
        }
        if device is None:
            record["status"] = "drop"
            RECORDER.write("http", **record)
            self.close_connection = True
            return

        route = device.routes.get(path)
        mode = route.get("mode", "normal") if route else device.http_mode
        delay = int(route.get("delayMs", 0)) / 1000.0 if route else device.http_delay
        status, reason, content_type, answer, extra = 404, None, "text/html", b"", []
        shape = None
        if route:
            status = int(route.get("status", 200))
            reason = route.get("reason")
            answer = as_bytes(route.get("body"))
            extra = [tuple(h) for h in route.get("headers", [])]
            shape = device.route_shapes.get(path)
        elif self.command == "POST" and path in ("/ulvo/desk/post_movie_data.php", "/ulvo/desk/post_image.php"):
            try:
                record["parts"] = parse_multipart(self.headers.get("Content-Type") or "", body)
            except Exception as e:
                record["multipartError"] = repr(e)
            status, answer = device.post_status, b"OK"
            shape = device.post_shape
        elif path == "/ulvo/desk/movie_list.php":
            status, content_type, answer = device.catalogue_status, "application/json", device.catalogue
            shape = device.catalogue_shape
        elif path.startswith("/ulvo/img/repo/norm/"):
            shape = device.cover_shape
            name_bytes = path_bytes[len(b"/ulvo/img/repo/norm/"):]
            names = [latin1(name_bytes)]
            try:
                names.append(name_bytes.decode("utf-8"))
            except UnicodeDecodeError:
                pass
            found = next((device.covers[n] for n in names if n in device.covers), None)
            if found is not None:
                status, content_type, answer = device.cover_status, "image/jpeg", found
        elif path == "/ulvo/desk/movie_uploaded.php":
            answer = device.announce_reply
            if answer is None:
                answer = b"Upload OK ID[%d]" % SCRIPT.next_announce_id(ip)
            status = 200
        elif path == "/ulvo/sendCmd.php":
            status, answer = 200, b"OK"
        if status >= 300 and not route and not (shape and shape.generate):
            answer = b"<html><body>%d</body></html>" % status

        record["status"] = mode if mode in ("hang", "drop") else status
        RECORDER.write("http", **record)
        if delay > 0:
            time.sleep(delay)
        if mode == "drop":
            self.close_connection = True
            return
        if mode == "hang":
            STOP.wait(3600)
            self.close_connection = True
            return
        if shape is not None and not shape.plain():
            self._send_shaped(status, reason, content_type, answer, extra, shape, path)
            return
        self.send_response(status, reason)
        names = {k.lower() for k, _ in extra}
        if "content-type" not in names:
            self.send_header("Content-Type", content_type)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(answer)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(answer)

    def _send_shaped(self, status, reason, content_type, answer, extra, shape, path):
        """Sends an answer as its shape says and records how far it got ("http_sent")."""
        generated = shape.generate
        length = generated.length() if generated else len(answer)
        self.send_response(status, reason)
        names = {k.lower() for k, _ in extra}
        if "content-type" not in names:
            self.send_header("Content-Type", content_type)
        if shape.framing == "length" and "content-length" not in names:
            self.send_header("Content-Length", str(length))
        elif shape.framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif shape.framing == "close":
            self.send_header("Connection", "close")
        for k, v in extra:
            self.send_header(k, v)
        # The head is taken from the handler's buffer instead of end_headers(), so that it
        # can drip like the body.
        head = b"".join(self._headers_buffer) + b"\r\n"
        self._headers_buffer = []
        if shape.framing == "close":
            self.close_connection = True

        def body_chunks():
            if self.command == "HEAD":
                return
            chunks = generated.chunks() if generated else (answer[i:i + CHUNK] for i in range(0, len(answer), CHUNK))
            for chunk in chunks:
                if chunk and shape.framing == "chunked":
                    yield b"%x\r\n" % len(chunk) + chunk + b"\r\n"
                elif chunk:
                    yield chunk
            if shape.framing == "chunked":
                yield b"0\r\n\r\n"

        pacer = Pacer(shape.drip)
        sent = 0  # bytes after the head
        outcome = "complete"
        try:
            for piece in (pacer.pieces(head) if shape.drip_headers else [head]):
                self.wfile.write(piece)
            for chunk in body_chunks():
                if shape.hang_after is not None and sent + len(chunk) >= shape.hang_after:
                    chunk = chunk[:shape.hang_after - sent]
                    outcome = "hang"
                for piece in pacer.pieces(chunk):
                    self.wfile.write(piece)
                    sent += len(piece)
                if outcome == "hang":
                    break
            if outcome != "hang" and shape.hang_after is not None and sent >= shape.hang_after:
                outcome = "hang"
            if outcome == "hang":
                self.wfile.flush()
                STOP.wait(3600)
                self.close_connection = True
        except Stopped:
            outcome = "stopped"
            self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError):
            outcome = "client_gone"
            self.close_connection = True
        RECORDER.write("http_sent", device=self.server.device_ip, path=path, status=status, bodyBytes=sent,
                       length=length, outcome=outcome)


class DeviceHttpServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, ip):
        self.device_ip = ip
        self.connections = set()
        self.connections_lock = threading.Lock()
        super().__init__((ip, HTTP_PORT), DeviceHttpHandler)
        self.thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)

    def get_request(self):
        connection, address = super().get_request()
        with self.connections_lock:
            self.connections.add(connection)
        return connection, address

    def shutdown_request(self, request):
        with self.connections_lock:
            self.connections.discard(request)
        super().shutdown_request(request)

    def server_bind(self):
        # HTTPServer would look the address up in DNS for its name; nothing here needs it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def start(self):
        self.thread.start()

    def close(self):
        self.shutdown()
        self.server_close()
        # Kept-alive connections end with the server, as they would when a device goes away.
        with self.connections_lock:
            for connection in self.connections:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


HTTP = {}  # ip -> DeviceHttpServer


# ---------------------------------------------------------------------------------------
# FTP


class RecordingDTP(ThrottledDTPHandler):
    drop = None  # (bytes, reply) while a STOR is to be cut
    dropped = False

    def __init__(self, sock, cmd_channel):
        device = SCRIPT.device(cmd_channel.device_ip)
        # Read before the base class sizes its buffers by it.
        self.read_limit = device.ftp_read_rate if device is not None else 0
        super().__init__(sock, cmd_channel)

    def enable_receiving(self, type, cmd):
        super().enable_receiving(type, cmd)
        # Keep the bytes as they came over the wire, whatever TYPE the client announced.
        self._data_wrapper = None
        device = SCRIPT.device(self.cmd_channel.device_ip)
        if cmd == "STOR" and device is not None and device.ftp_drop_after is not None:
            self.drop = (device.ftp_drop_after, device.ftp_drop_reply)

    def handle_read(self):
        if self.drop is None:
            DTPHandler.handle_read(self)
            return
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except RetryError:
            return
        except socket.error:
            self.handle_error()
            return
        if not chunk:  # the client ended its data first (recv has closed the channel)
            self.transfer_finished = True
            return
        limit, reply = self.drop
        keep = chunk[:max(0, limit - self.tot_bytes_received)]
        self.tot_bytes_received += len(keep)
        self.file_obj.write(keep)
        if self.tot_bytes_received < limit:
            return
        # A reset, not an orderly close: the client's next send fails, unread bytes are lost.
        self.dropped = True
        self.transfer_finished = False
        try:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        self._resp = (reply, None)
        self.close()

    handle_read_event = handle_read

    def close(self):
        # Record before the base class answers 226, so a test that has its reply finds the record.
        if not self._closed and self.receive and self.file_obj is not None:
            handler = self.cmd_channel
            try:
                self.file_obj.flush()
                with open(self.file_obj.name, "rb") as f:
                    content = f.read()
            except OSError:
                content = b""
            home = handler.authorizer.get_home_dir(handler.username) if handler.username else ""
            RECORDER.write("ftp", device=handler.device_ip, event="stored",
                           path=os.path.relpath(self.file_obj.name, home) if home else self.file_obj.name,
                           size=len(content), sha256=hashlib.sha256(content).hexdigest(),
                           complete=bool(self.transfer_finished), dropped=self.dropped,
                           type=handler._current_type.upper())
        super().close()


class RecordingFTPHandler(FTPHandler):
    dtp_handler = RecordingDTP
    device_ip = ""
    banner = "Ulvo stand-in FTP ready."
    auth_failed_timeout = 0.1  # a refused login answers at once; tests need not wait

    def on_connect(self):
        RECORDER.write("ftp", device=self.device_ip, event="connect", client=self.remote_ip)

    def on_disconnect(self):
        RECORDER.write("ftp", device=self.device_ip, event="disconnect")

    def on_login(self, username):
        RECORDER.write("ftp", device=self.device_ip, event="login", user=username)

    def on_login_failed(self, username, password):
        RECORDER.write("ftp", device=self.device_ip, event="login_failed", user=username)

    def pre_process_command(self, line, cmd, arg):
        RECORDER.write("ftp", device=self.device_ip, event="command", cmd=cmd,
                       arg="***" if cmd == "PASS" else arg)
        device = SCRIPT.device(self.device_ip)
        if cmd == "STOR" and device is not None and device.ftp_stor_reply and self.authenticated:
            self.respond(device.ftp_stor_reply)
            return
        delay = device.ftp_delays.get(cmd) if device is not None else None
        if delay:
            self.ioloop.call_later(delay, self._handle_late, line, cmd, arg)
            return
        super().pre_process_command(line, cmd, arg)

    def _handle_late(self, line, cmd, arg):
        if not self._closed:
            FTPHandler.pre_process_command(self, line, cmd, arg)

    def respond(self, resp, logfun=None):
        device = SCRIPT.device(self.device_ip)
        delay = device.ftp_delays.get(resp[:3]) if device is not None else None
        if delay:
            self.ioloop.call_later(delay, self._respond_late, resp)
            return
        super().respond(resp) if logfun is None else super().respond(resp, logfun)

    def _respond_late(self, resp):
        if not self._closed:
            FTPHandler.respond(self, resp)


class DeviceFtpServer:
    def __init__(self, ip, device):
        self.ip = ip
        self.authorizer = DummyAuthorizer()
        self.configure(device)
        handler = type("FtpHandler_" + ip.replace(".", "_"), (RecordingFTPHandler,),
                       {"device_ip": ip, "authorizer": self.authorizer})
        self.ioloop = IOLoop()
        self.server = FTPServer((ip, FTP_PORT), handler, ioloop=self.ioloop)
        self.closing = False
        self.ioloop.call_every(0.1, self._check_close)
        self.thread = threading.Thread(target=self._run, daemon=True)

    def configure(self, device):
        os.makedirs(device.ftp_home, exist_ok=True)
        if self.authorizer.has_user(FTP_USER):
            self.authorizer.remove_user(FTP_USER)
        self.authorizer.add_user(FTP_USER, device.ftp_password, device.ftp_home, perm="elradfmwMT")

    def _run(self):
        try:
            self.server.serve_forever(timeout=0.1, handle_exit=False)
        except Exception as e:
            if not self.closing:
                sys.stderr.write("ftp %s: %r\n" % (self.ip, e))

    def _check_close(self):
        if self.closing or STOP.is_set():
            self.server.close_all()

    def start(self):
        self.thread.start()

    def close(self):
        self.closing = True
        self.thread.join(3)


FTP = {}  # ip -> DeviceFtpServer


# ---------------------------------------------------------------------------------------
# Bringing the sockets in line with the script


def reconcile(devices):
    """Binds what the script needs and closes what it no longer needs. Raises on bind errors."""
    for ip in devices:
        ensure_address(ip)
    wanted_udp = set(devices) | {"0.0.0.0"}
    for ip in sorted(set(UDP) - wanted_udp):
        UDP.pop(ip).close()
    for ip in sorted(wanted_udp - set(UDP)):
        UDP[ip] = UdpEndpoint(ip)
        UDP[ip].start()

    wanted_http = {ip for ip, d in devices.items() if d.http_mode != "off"}
    for ip in sorted(set(HTTP) - wanted_http):
        HTTP.pop(ip).close()
    for ip in sorted(wanted_http - set(HTTP)):
        HTTP[ip] = DeviceHttpServer(ip)
        HTTP[ip].start()

    wanted_ftp = {ip for ip, d in devices.items() if d.ftp_home}
    for ip in sorted(set(FTP) - wanted_ftp):
        FTP.pop(ip).close()
    for ip in sorted(wanted_ftp):
        if ip in FTP:
            FTP[ip].configure(devices[ip])
        else:
            FTP[ip] = DeviceFtpServer(ip, devices[ip])
            FTP[ip].start()


def udp_sender(source):
    """A socket sending from source: the device's own port 6677, else a free port of source."""
    endpoint = UDP.get(source)
    if endpoint is not None:
        return endpoint.sock, False
    ensure_address(source)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((source, 0))
    return s, True


def burst(source, to, port, count, data):
    """Sends count datagrams as fast as they go; returns how many the system took."""
    s, own = udp_sender(source)
    sent = 0
    try:
        for _ in range(count):
            try:
                s.sendto(data, (to, port))
                sent += 1
            except OSError:
                pass
    finally:
        if own:
            s.close()
    RECORDER.write("udp_burst", **{"from": source, "to": to, "toPort": port, "count": count, "sent": sent,
                                   "data": latin1(data)})
    return sent


class Flood:
    """Datagrams at a steady rate for a while, in a thread of their own, until done or stopped."""

    def __init__(self, number, source, to, port, per_second, seconds, data):
        self.number, self.to, self.port, self.data = number, to, port, data
        self.per_second, self.seconds = per_second, seconds
        self.sock, self.own = udp_sender(source)
        self.source = source
        self.sent = 0
        self.halt = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        RECORDER.write("udp_flood", **{"event": "start", "flood": self.number, "from": self.source, "to": self.to,
                                       "toPort": self.port, "perSecond": self.per_second,
                                       "seconds": self.seconds, "data": latin1(self.data)})
        self.thread.start()

    def _run(self):
        begin = time.monotonic()
        total = int(round(self.per_second * self.seconds)) if self.seconds > 0 else None
        attempts = 0
        while not self.halt.is_set() and not STOP.is_set():
            elapsed = time.monotonic() - begin
            due = int(self.per_second * elapsed) + 1
            if total is not None:
                due = min(due, total)
            while attempts < due:
                attempts += 1
                try:
                    self.sock.sendto(self.data, (self.to, self.port))
                    self.sent += 1
                except OSError:
                    pass
            if total is not None and attempts >= total:
                break
            self.halt.wait(0.002)
        if self.own:
            self.sock.close()
        RECORDER.write("udp_flood", event="end", flood=self.number, sent=self.sent)

    def stop(self):
        self.halt.set()
        self.thread.join(5)
        return self.sent


FLOODS = {}  # number -> Flood


def datagram_args(words, count):
    """The fixed words of a datagram command and its optional base64 bytes."""
    return words[1:1 + count], (base64.b64decode(words[1 + count]) if len(words) == count + 2 else b"")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def stop(*_):
    STOP.set()
    try:
        sys.stdout.flush()
    except Exception:  # a signal may land inside a write; the process ends either way
        pass
    os._exit(0)


def main():
    global RECORDER
    parser = argparse.ArgumentParser(description="Stand-in Ulvo device (tests only)")
    parser.add_argument("--config", required=True)
    parser.add_argument("--record", required=True)
    args = parser.parse_args()

    check_isolated()
    RECORDER = Recorder(args.record)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        reconcile(SCRIPT.load(args.config))
    except Exception as e:
        fail("cannot start: %s" % e)
    say("READY")

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "stop":
            break
        if words[0] == "reload":
            try:
                devices = SCRIPT.load(args.config)
                reconcile(devices)
                RECORDER.write("control", event="reloaded", generation=SCRIPT.generation)
                say("RELOADED %d" % SCRIPT.generation)
            except Exception as e:
                say("ERROR %s" % str(e).replace("\n", " "))
        elif words[0] == "send" and len(words) in (4, 5):
            try:
                source, to, port = words[1], words[2], int(words[3])
                data = base64.b64decode(words[4]) if len(words) == 5 else b""
                endpoint = UDP.get(source)
                if endpoint is not None:
                    endpoint.sendto(data, to, port)
                else:
                    ensure_address(source)
                    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
                        s.bind((source, 0))
                        s.sendto(data, (to, port))
                    RECORDER.write("udp_sent", **{"from": source, "to": to, "toPort": port, "data": latin1(data)})
                say("SENT")
            except Exception as e:
                say("ERROR %s" % str(e).replace("\n", " "))
        elif words[0] == "burst" and len(words) in (5, 6):
            try:
                (source, to, port, count), data = datagram_args(words, 4)
                say("BURST %d" % burst(source, to, int(port), int(count), data))
            except Exception as e:
                say("ERROR %s" % str(e).replace("\n", " "))
        elif words[0] == "flood" and len(words) in (6, 7):
            try:
                (source, to, port, per_second, seconds), data = datagram_args(words, 5)
                number = len(FLOODS) + 1
                FLOODS[number] = Flood(number, source, to, int(port), int(per_second), float(seconds), data)
                FLOODS[number].start()
                say("FLOODING %d" % number)
            except Exception as e:
                say("ERROR %s" % str(e).replace("\n", " "))
        elif words[0] == "unflood" and len(words) in (1, 2):
            try:
                chosen = [FLOODS[int(words[1])]] if len(words) == 2 else list(FLOODS.values())
                say("UNFLOODED %d" % sum(f.stop() for f in chosen))
            except Exception as e:
                say("ERROR %s" % str(e).replace("\n", " "))
        else:
            say("ERROR unknown command %s" % words[0])
    stop()


if __name__ == "__main__":
    main()
