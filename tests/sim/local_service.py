#!/usr/bin/python3
"""Simulator of the local service, the peer of the control library's message link.

It listens on a free 127.0.0.1 port with TLS 1.2 and anonymous Diffie-Hellman, speaks the
framed message protocol (a 32-bit little-endian length, a format byte, the payload: 3 CBOR,
4 zlib-compressed CBOR, anything else JSON text; a zero length is a keep-alive), answers the
requests it receives and sends the service's own commands when told to. Everything it does is
written independently of our C++ code (cbor2, zlib and json from Debian), so the C++ codec
meets another implementation on every test run.

The tests drive it through its standard input and output, one JSON object per line:
  - on start it prints {"event": "ready", "port": N};
  - then every line read from stdin is one operation {"op": NAME, ...} and gets exactly one
    reply line {"ok": true|false, ...}, in order. See OPERATIONS below and tests/README.md.
Diagnostics go to stderr. End of stdin or {"op": "quit"} stops it.

With --demo [FILE] (default sim/demo_account.json) it plays that account on its own as the
service would (sim/demo_account.py): commands of a script still take precedence, and it keeps
running after the end of stdin until SIGTERM or SIGINT.
"""

import argparse
import json
import os
import select
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import zlib

import cbor2

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_account import DemoAccount  # noqa: E402

# Nothing real comes near this; past it the link is dropped rather than a buffer sized.
MAX_FRAME = 64 * 1024 * 1024
MAX_INFLATED = 64 * 1024 * 1024
HANDSHAKE_TIMEOUT = 30.0
SEND_TIMEOUT = 30.0
# Output waiting longer than this for room in the socket is recorded as a stalled write.
WRITE_STALL = 0.3
# A flood tops up the output to this many bytes, so it follows the peer's reading pace.
FLOOD_AHEAD = 256 * 1024
FLOOD_BATCH = 200

FORMAT_CBOR = 3
FORMAT_ZBOR = 4
FORMAT_JSON = 0  # any byte but 3 and 4 means JSON text; 0 is what the simulator writes

# Realistic bodies of the service's own commands, used when a test sends one without fields.
SAMPLE_COMMANDS = {
    "node_info": {
        "nid": "node-local", "name": "sim-host", "email": "user@example.com",
        "server": "3.0.1", "nodes": ["node-local", "node-remote"],
    },
    "service_status": {
        "status": {
            "ssl": {"crt_exists": True, "crt_valid": True},
            "server": {"connected": True, "logged": True},
            "usb": {"driver_usb_ok": True, "driver_serial_ok": True},
        },
    },
    "request_login": {
        "name": "sim-host", "hid": "0123456789abcdef",
        "csr": "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\n-----END CERTIFICATE REQUEST-----\n",
    },
    "required_software_upgrade": {},
    "notify_list_devs": {
        "nid": "node-remote", "name": "remote-host", "st": "onl", "eip": True,
        "email": "friend@example.com",
        "devs": {
            "dev-1": {
                "st": "onl",
                "info": {"name": "Flash drive", "nick": "backup", "kind": "usb",
                         "usb": {"loc": "1-2", "cls": 8, "vid": 2385, "pid": 5734, "rev": 256}},
                "invites": [],
            },
        },
    },
    "banner": {"x_banners": {"welcome": {"text": "Hello", "url": "https://example.com/"}}},
    "connection_status": {
        "id_connection": "cid-1", "id_comp": "node-remote", "id_device": "dev-1",
        "status": "shared", "auto_connect": True,
        "stats": {"kbytes_in": 10, "kbytes_out": 20},
    },
    "chat_msg": {"from": "friend@example.com", "text": "hi"},
    "chat_status": {"from": "friend@example.com", "status": "typing"},
    "future_command": {"payload": 1},
}


def log(text):
    sys.stderr.write("sim: %s\n" % text)
    sys.stderr.flush()


# ---------------------------------------------------------------------------------------------
# Frames

def encode_payload(message, fmt):
    if fmt == FORMAT_CBOR:
        return cbor2.dumps(message)
    if fmt == FORMAT_ZBOR:
        return zlib.compress(cbor2.dumps(message))
    return json.dumps(message, separators=(",", ":")).encode("utf-8")


def frame(fmt, payload):
    """One frame: the length counts the format byte and the payload."""
    return struct.pack("<I", len(payload) + 1) + bytes([fmt & 0xFF]) + payload


def encode_frame(message, fmt=FORMAT_CBOR):
    return frame(fmt, encode_payload(message, fmt))


def decode_payload(fmt, payload):
    """(True, value) or (False, error text)."""
    try:
        if fmt == FORMAT_CBOR:
            return True, cbor2.loads(payload)
        if fmt == FORMAT_ZBOR:
            inflater = zlib.decompressobj()
            data = inflater.decompress(payload, MAX_INFLATED)
            if inflater.unconsumed_tail:
                return False, "inflated payload too large"
            if not inflater.eof:
                return False, "truncated zlib stream"
            return True, cbor2.loads(data)
        return True, json.loads(payload.decode("utf-8"))
    except Exception as error:  # the peer's bytes may be anything
        return False, "%s: %s" % (type(error).__name__, error)


def jsonable(value):
    """What cbor2 hands back, made fit for the control channel."""
    if isinstance(value, dict):
        return {str(k): jsonable(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [jsonable(v) for v in value]
    if isinstance(value, (bytes, bytearray)):
        return {"$bytes": bytes(value).hex()}
    if value is None or isinstance(value, (bool, int, float, str)):
        return value
    return repr(value)


# ---------------------------------------------------------------------------------------------
# One TLS link

class Link:
    """One accepted connection. Its own thread owns the TLS object (memory BIOs over the raw
    socket), so that reading and writing never touch OpenSSL from two threads at once; other
    threads queue their writes and wake it through a pipe."""

    def __init__(self, service, sock, number):
        self.service = service
        self.sock = sock
        self.id = number
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.tls = service.context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.wake_r, self.wake_w = os.pipe()
        os.set_blocking(self.wake_w, False)
        self.lock = threading.Lock()
        self.outbox = []
        self.buffer = bytearray()
        self.pending = bytearray()  # encrypted bytes waiting for room in the socket
        self.stall_recorded = False
        self.flood = None
        self.open = True
        self.established = False
        self.then = None  # "drop": closed right after the handshake; "greet_drop": after the first messages;
        self.then_count = 0  # "flood_drop": after this many commands
        self.thread = threading.Thread(target=self.run, name="link-%d" % number, daemon=True)

    # -- called from any thread
    def post(self, item):
        # The pipe is closed under the same lock, so a write never reaches a reused descriptor.
        with self.lock:
            if not self.open:
                return False
            self.outbox.append(item)
            try:
                os.write(self.wake_w, b"x")
            except BlockingIOError:
                pass  # the pipe is full of wake-ups already
            except OSError:
                return False
        return True

    def send_bytes(self, data):
        return self.post(("data", bytes(data)))

    def close(self, how="clean"):
        return self.post(("close", how))

    def nudge(self):
        return self.post(("nudge", None))

    # -- the link's own thread
    def run(self):
        reason = "closed"
        try:
            if not self.handshake():
                reason = "handshake failed"
                return
            self.established = True
            self.service.on_established(self)
            if self.then is not None:
                if self.then == "greet_drop":
                    for cmd in ("node_info", "service_status", "request_login"):
                        message = {"cmd": cmd, "tag": "greet-%s" % cmd}
                        message.update(SAMPLE_COMMANDS[cmd])
                        self.write(encode_frame(message, FORMAT_CBOR))
                    self.flush(block=True)
                if self.then == "flood_drop":
                    for number in range(self.then_count):
                        message = {"cmd": "future_command", "tag": "svc-flood-%d" % number}
                        message.update(SAMPLE_COMMANDS["future_command"])
                        self.write(encode_frame(message, FORMAT_CBOR))
                    self.flush(block=True)
                    # Closed without a reset, so that the peer reads every command before the end.
                    self.sock.shutdown(socket.SHUT_WR)
                    self.drain_until_closed()
                else:
                    self.shut("abrupt")
                reason = "dropped after the handshake (%s)" % self.then
                return
            while True:
                self.top_up_flood()
                # Writes never block, so that this link keeps reading while its peer is slow to.
                wanted = [self.wake_r] + ([self.sock] if self.service.reading else [])
                writing = [self.sock] if self.pending else []
                readable, writable, _ = select.select(wanted, writing, [], WRITE_STALL if writing else None)
                if writing and not readable and not writable and not self.stall_recorded:
                    self.stall_recorded = True
                    self.service.record(self, "write_stalled", pending=len(self.pending))
                if self.sock in writable:
                    self.send_pending()
                if self.wake_r in readable:
                    os.read(self.wake_r, 4096)
                    done = self.drain_outbox()
                    if done:
                        reason = done
                        return
                if self.sock in readable:
                    data = self.sock.recv(65536)
                    if not data:
                        reason = "peer closed"
                        return
                    self.incoming.write(data)
                    done = self.pump()
                    self.flush()
                    if done:
                        reason = done
                        return
        except (OSError, ssl.SSLError) as error:
            reason = "error: %s" % error
        finally:
            self.finish(reason)

    def handshake(self):
        deadline = time.monotonic() + HANDSHAKE_TIMEOUT
        while True:
            try:
                self.tls.do_handshake()
                self.flush(block=True)
                return True
            except ssl.SSLWantReadError:
                self.flush(block=True)
                left = deadline - time.monotonic()
                if left <= 0:
                    log("link %d: handshake timed out" % self.id)
                    return False
                readable, _, _ = select.select([self.sock, self.wake_r], [], [], left)
                if self.wake_r in readable:
                    os.read(self.wake_r, 4096)
                    if any(item[0] == "close" for item in self.take_outbox()):
                        return False
                if self.sock in readable:
                    data = self.sock.recv(65536)
                    if not data:
                        return False
                    self.incoming.write(data)
            except (ssl.SSLError, OSError) as error:
                log("link %d: handshake failed: %s" % (self.id, error))
                return False

    def drain_until_closed(self):
        """Reads and drops what the peer still sends until it closes, at most SEND_TIMEOUT."""
        deadline = time.monotonic() + SEND_TIMEOUT
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            readable, _, _ = select.select([self.sock], [], [], left)
            if readable and not self.sock.recv(65536):
                return

    def take_outbox(self):
        with self.lock:
            items, self.outbox = self.outbox, []
        return items

    def drain_outbox(self):
        for kind, value in self.take_outbox():
            if kind == "data":
                self.write(value)
            elif kind == "flood":
                self.flood = value
            elif kind == "close":
                self.shut(value)
                return "closed by the simulator (%s)" % value
        return None

    def write(self, data):
        if data:
            self.tls.write(data)
        self.flush()

    def flush(self, block=False):
        self.pending += self.outgoing.read()
        if block and self.pending:
            self.sock.settimeout(SEND_TIMEOUT)
            try:
                self.sock.sendall(self.pending)
            finally:
                self.sock.settimeout(None)
            del self.pending[:]
        else:
            self.send_pending()

    def send_pending(self):
        if not self.pending:
            return
        try:
            sent = self.sock.send(self.pending, socket.MSG_DONTWAIT)
        except BlockingIOError:
            return
        del self.pending[:sent]
        if sent:
            self.stall_recorded = False

    def top_up_flood(self):
        flood = self.flood
        while flood and len(self.pending) < FLOOD_AHEAD:
            batch = bytearray()
            for _ in range(min(FLOOD_BATCH, flood["count"] - flood["next"])):
                if len(batch) >= FLOOD_AHEAD:
                    break  # big messages: a batch need not hold many of them
                message = {"cmd": flood["cmd"], "tag": "flood-%d%s" % (flood["next"], flood["tag_pad"])}
                message.update(flood["fields"])
                batch += encode_frame(message, flood["format"])
                flood["next"] += 1
            self.tls.write(bytes(batch))
            self.flush()
            if flood["next"] >= flood["count"]:
                self.flood = None
                self.service.record(self, "flood_sent", count=flood["count"])
                return

    def shut(self, how):
        if how == "clean":
            try:
                self.tls.unwrap()
            except ssl.SSLError:
                pass  # we do not wait for the peer's close notification
            try:
                self.flush()
            except OSError:
                pass
        elif how == "reset":
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.sock.close()
            return
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def pump(self):
        """Reads what TLS has decrypted and handles every whole frame; a reason to stop or None."""
        while True:
            try:
                chunk = self.tls.read(65536)
            except ssl.SSLWantReadError:
                break
            except ssl.SSLZeroReturnError:
                return "peer closed (close notify)"
            if not chunk:
                return "peer closed (close notify)"
            self.buffer += chunk
        while len(self.buffer) >= 4:
            (length,) = struct.unpack_from("<I", self.buffer, 0)
            if length == 0:
                del self.buffer[:4]
                self.service.on_ping(self)
                continue
            if length > MAX_FRAME:
                self.service.record(self, "oversized", size=length)
                return "frame of %d bytes refused" % length
            if len(self.buffer) < 4 + length:
                break
            fmt = self.buffer[4]
            payload = bytes(self.buffer[5:4 + length])
            del self.buffer[:4 + length]
            self.service.on_frame(self, fmt, payload, length + 4)
        return None

    def finish(self, reason):
        with self.lock:
            self.open = False
            self.outbox = []
            for fd in (self.wake_r, self.wake_w):
                try:
                    os.close(fd)
                except OSError:
                    pass
        try:
            self.sock.close()
        except OSError:
            pass
        log("link %d ended: %s" % (self.id, reason))
        self.service.on_closed(self, reason)


# ---------------------------------------------------------------------------------------------
# The service

class Service:
    def __init__(self, dhparams, host="127.0.0.1"):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.set_ciphers("ADH-AES256-SHA:@SECLEVEL=0")
        self.context.minimum_version = ssl.TLSVersion.TLSv1_2
        self.context.maximum_version = ssl.TLSVersion.TLSv1_2
        self.context.load_dh_params(dhparams)
        self.host = host
        self.port = 0
        self.listener = None
        self.accept_mode = "normal"  # normal | close | stall | drop | greet_drop | flood_drop
        self.accept_count = 0  # the commands of a "flood_drop" link
        self.stalled = []
        self.links = {}
        self.current = None
        self.link_count = 0
        self.echo_pings = True
        self.auto_answer = True
        self.reading = True
        self.flood_answers = {"good": 0, "bad": 0, "expected": 0}
        self.scripts = {}
        self.outstanding = {}  # tag of a command we sent -> its cmd
        self.tag_counter = 0
        self.records = []
        self.cv = threading.Condition()
        self.demo = None  # the account that --demo plays
        self.listen()

    # -- listening
    def listen(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((self.host, self.port))
        sock.listen(16)
        self.port = sock.getsockname()[1]
        self.listener = sock
        threading.Thread(target=self.accept_loop, args=(sock,), name="accept", daemon=True).start()

    def unlisten(self):
        sock, self.listener = self.listener, None
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def accept_loop(self, sock):
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            mode = self.accept_mode
            if mode == "close":
                conn.close()
                self.record(None, "refused")
                continue
            if mode == "stall":
                with self.cv:
                    self.stalled.append(conn)
                self.record(None, "stalled")
                continue
            with self.cv:
                self.link_count += 1
                link = Link(self, conn, self.link_count)
                if mode in ("drop", "greet_drop", "flood_drop"):
                    link.then = mode
                    link.then_count = self.accept_count
                self.links[link.id] = link
            link.thread.start()

    # -- link events (on the link's thread)
    def on_established(self, link):
        with self.cv:
            self.current = link
        self.record(link, "connected")
        if self.demo is not None:
            self.demo.on_link(link)

    def on_closed(self, link, reason):
        with self.cv:
            self.links.pop(link.id, None)
            if self.current is link:
                self.current = None
        if self.demo is not None:
            self.demo.on_link_closed(link)
        self.record(link, "closed", reason=reason)

    def on_ping(self, link):
        echo = self.echo_pings
        self.record(link, "ping", echoed=echo)
        if echo:
            link.write(b"\0\0\0\0")

    def on_frame(self, link, fmt, payload, size):
        ok, value = decode_payload(fmt, payload)
        if not ok:
            self.record(link, "undecodable", format=fmt, size=size, error=value)
            return
        message = jsonable(value)
        if isinstance(message, dict) and self.flood_answer(link, message):
            return
        if isinstance(message, dict) and "err" in message:
            tag = message.get("tag")
            with self.cv:
                sent_cmd = self.outstanding.pop(tag, None) if isinstance(tag, str) else None
            matched = sent_cmd is not None
            self.record(link, "answer", format=fmt, size=size, message=message, matched=matched,
                        good=matched and message.get("err") == "OK" and message.get("cmd") == sent_cmd)
            return
        self.record(link, "request", format=fmt, size=size, message=message)
        if self.auto_answer and isinstance(message, dict):
            self.answer(link, message)

    def flood_answer(self, link, message):
        """Answers to flood commands are counted, not recorded one by one."""
        tag = message.get("tag")
        if "err" not in message or not isinstance(tag, str) or not tag.startswith("flood-"):
            return False
        with self.cv:
            counts = self.flood_answers
            good = message.get("err") == "OK" and message.get("cmd") == counts.get("cmd")
            counts["good" if good else "bad"] += 1
            done = counts["good"] + counts["bad"] == counts["expected"]
        if done:
            self.record(link, "flood_answered", good=counts["good"], bad=counts["bad"])
        return True

    # -- answering
    def script_for(self, cmd):
        with self.cv:
            script = self.scripts.get(cmd)
            key = cmd
            if script is None:
                script, key = self.scripts.get("*"), "*"
            if script is None:
                return {}
            if "times" in script:
                script["times"] -= 1
                if script["times"] <= 0:
                    del self.scripts[key]
            return dict(script)

    def answer(self, link, message):
        cmd = message.get("cmd")
        tag = message.get("tag")
        with self.cv:
            scripted = cmd in self.scripts or "*" in self.scripts
        if self.demo is not None and not scripted and self.demo.handle(link, message):
            return
        script = self.script_for(cmd)
        mode = script.get("mode", "answer")
        fmt = script.get("format", FORMAT_CBOR)
        reply = {"cmd": cmd, "tag": tag, "err": script.get("err", "OK")}
        reply.update(script.get("fields", {}))
        if mode == "never":
            return
        if mode == "drop":
            link.close("abrupt")
            return
        if mode == "wrong_tag":
            reply["tag"] = "%s-wrong" % (tag,)
        if mode == "no_err":
            del reply["err"]
        if mode == "drop_mid_frame":
            data = encode_frame(reply, fmt)
            link.send_bytes(data[:max(5, len(data) // 2)])
            link.close("abrupt")
            return
        if mode == "garbage":
            data = frame(FORMAT_CBOR, b"\xff\xfe\xfd")
        elif mode == "oversized":
            data = struct.pack("<I", script.get("length", 0xFFFFFFF0))
        else:
            data = encode_frame(reply, fmt)
        if mode == "ack":
            link.send_bytes(encode_frame({"cmd": cmd, "tag": tag, "err": "ACK"}, fmt))
        delay = float(script.get("delay", 0))
        if delay > 0:
            timer = threading.Timer(delay, link.send_bytes, args=(data,))
            timer.daemon = True
            timer.start()
        else:
            link.send_bytes(data)

    # -- records
    def record(self, link, kind, **fields):
        with self.cv:
            entry = {"index": len(self.records), "kind": kind, "time": time.time(),
                     "conn": link.id if link else 0}
            entry.update(fields)
            self.records.append(entry)
            self.cv.notify_all()

    @staticmethod
    def matches(entry, query):
        for key in ("kind", "conn", "format"):
            if key in query and entry.get(key) != query[key]:
                return False
        message = entry.get("message")
        for key in ("cmd", "tag"):
            if key in query:
                if not isinstance(message, dict) or message.get(key) != query[key]:
                    return False
        if "kind" not in query and ("cmd" in query or "tag" in query):
            return entry["kind"] in ("request", "answer")
        return True

    def wait_record(self, query, timeout):
        since = int(query.get("since", 0))
        deadline = time.monotonic() + timeout
        with self.cv:
            while True:
                for entry in self.records[since:]:
                    if self.matches(entry, query):
                        return entry
                since = len(self.records)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cv.wait(left)

    def link(self, request):
        with self.cv:
            if "conn" in request:
                return self.links.get(int(request["conn"]))
            return self.current


# ---------------------------------------------------------------------------------------------
# Operations of the control channel: each takes the request object and returns the reply object.

def op_status(service, request):
    with service.cv:
        return {"ok": True, "port": service.port, "listening": service.listener is not None,
                "links": sorted(service.links), "current": service.current.id if service.current else 0,
                "accepted": service.link_count, "records": len(service.records),
                "flood_answers": dict(service.flood_answers)}


def op_listen(service, request):
    if request.get("on", True):
        if service.listener is None:
            service.listen()
    else:
        service.unlisten()
    return {"ok": True, "port": service.port}


def op_accept_mode(service, request):
    mode = request.get("mode", "normal")
    if mode not in ("normal", "close", "stall", "drop", "greet_drop", "flood_drop"):
        return {"ok": False, "error": "unknown accept mode"}
    service.accept_count = int(request.get("count", 1100))
    service.accept_mode = mode
    return {"ok": True}


def op_release_stalled(service, request):
    with service.cv:
        stalled, service.stalled = service.stalled, []
    for sock in stalled:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        sock.close()
    return {"ok": True, "released": len(stalled)}


def op_set(service, request):
    for key in ("echo_pings", "auto_answer", "reading"):
        if key in request:
            setattr(service, key, bool(request[key]))
    with service.cv:
        links = list(service.links.values())
    for link in links:
        link.nudge()  # a link waiting without reading learns at once that it reads again
    return {"ok": True}


def op_script(service, request):
    cmd = request.get("cmd", "*")
    with service.cv:
        if request.get("clear"):
            service.scripts.pop(cmd, None)
        else:
            service.scripts[cmd] = {k: v for k, v in request.items() if k not in ("op", "cmd")}
    return {"ok": True}


def with_link(handler):
    def operation(service, request):
        link = service.link(request)
        if link is None:
            return {"ok": False, "error": "no link"}
        if not handler(service, link, request):
            return {"ok": False, "error": "link closed"}
        return {"ok": True, "conn": link.id}
    return operation


@with_link
def op_send(service, link, request):
    return link.send_bytes(encode_frame(request.get("message"), int(request.get("format", FORMAT_CBOR))))


@with_link
def op_send_raw(service, link, request):
    return link.send_bytes(bytes.fromhex(request.get("hex", "")))


@with_link
def op_send_frame(service, link, request):
    return link.send_bytes(frame(int(request.get("format", FORMAT_CBOR)),
                                 bytes.fromhex(request.get("payload_hex", ""))))


@with_link
def op_send_ping(service, link, request):
    return link.send_bytes(b"\0\0\0\0" * int(request.get("count", 1)))


@with_link
def op_flood(service, link, request):
    count = int(request.get("count", 1000))
    cmd = request.get("cmd", "future_command")
    with service.cv:
        service.flood_answers = {"good": 0, "bad": 0, "expected": count, "cmd": cmd}
    return link.post(("flood", {
        "cmd": cmd, "count": count, "next": 0, "fields": request.get("fields", {}),
        "format": int(request.get("format", FORMAT_CBOR)),
        "tag_pad": "-" + "p" * int(request["tag_pad"]) if request.get("tag_pad") else ""}))


@with_link
def op_close(service, link, request):
    return link.close(request.get("how", "clean"))


def op_send_command(service, request):
    link = service.link(request)
    if link is None:
        return {"ok": False, "error": "no link"}
    cmd = request.get("cmd", "")
    with service.cv:
        tag = request.get("tag")
        if tag is None:
            service.tag_counter += 1
            tag = "svc-%d" % service.tag_counter
        service.outstanding[tag] = cmd
    message = {"cmd": cmd, "tag": tag}
    message.update(request["fields"] if "fields" in request else SAMPLE_COMMANDS.get(cmd, {}))
    if not link.send_bytes(encode_frame(message, int(request.get("format", FORMAT_CBOR)))):
        return {"ok": False, "error": "link closed"}
    return {"ok": True, "tag": tag, "conn": link.id, "message": message}


def op_wait(service, request):
    entry = service.wait_record(request, float(request.get("timeout", 2.0)))
    if entry is None:
        return {"ok": False, "error": "timed out"}
    return {"ok": True, "record": entry}


def op_records(service, request):
    since = int(request.get("since", 0))
    with service.cv:
        found = [e for e in service.records[since:] if service.matches(e, request)]
    return {"ok": True, "records": found}


OPERATIONS = {
    "ping": lambda service, request: {"ok": True},
    "status": op_status,            # port, listening, links, current link, counts
    "listen": op_listen,            # {"on": false} refuses connections, {"on": true} listens again
    "accept_mode": op_accept_mode,  # "normal", "close" (accept and close), "stall" (no handshake),
                                    # "drop" (closed after the handshake), "greet_drop" (after the first messages),
                                    # "flood_drop" (after count commands, 1100 unless given)
    "release_stalled": op_release_stalled,
    "set": op_set,                  # echo_pings, auto_answer, reading (false: links stop reading)
    "script": op_script,            # how to answer a cmd (or "*"): mode, err, fields, delay, format, times
    "send": op_send,                # a message in a format (3, 4, or any other byte: JSON text)
    "send_raw": op_send_raw,        # bytes as they are, after TLS
    "send_frame": op_send_frame,    # a frame around a payload given in hex
    "send_ping": op_send_ping,      # four zero bytes (count times)
    "send_command": op_send_command,  # one of the service's own commands, tagged "svc-N"
    "flood": op_flood,              # count commands cmd (tags "flood-N"), written as the peer reads
    "close": op_close,              # "clean" (close notify), "abrupt" (no notify), "reset" (RST)
    "wait": op_wait,                # the first record matching kind/cmd/tag/conn/format since an index
    "records": op_records,          # every record matching, since an index
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dhparams", default=os.path.join(here, "ffdhe2048.pem"))
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--demo", nargs="?", const=os.path.join(here, "demo_account.json"), default=None,
                        help="play the demo account of this file")
    args = parser.parse_args()

    service = Service(args.dhparams, args.host)
    if args.demo:
        with open(args.demo, encoding="utf-8") as demo_file:
            service.demo = DemoAccount(
                json.load(demo_file),
                lambda link, cmd, fields: op_send_command(service, {"cmd": cmd, "fields": fields, "conn": link.id}),
                lambda link, reply: link.send_bytes(encode_frame(reply)))
        # SIGTERM ends it as the end of stdin does, links closed.
        signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    try:
        serve(service, args.demo is not None)
    except (KeyboardInterrupt, SystemExit):
        pass
    service.unlisten()
    op_release_stalled(service, {})
    with service.cv:
        links = list(service.links.values())
    for link in links:
        link.close("abrupt")
    for link in links:
        link.thread.join(5)


def serve(service, keep_running):
    out = sys.stdout
    out.write(json.dumps({"event": "ready", "port": service.port}) + "\n")
    out.flush()
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            name = request.get("op")
            if name == "quit":
                out.write(json.dumps({"ok": True}) + "\n")
                out.flush()
                break
            handler = OPERATIONS.get(name)
            reply = handler(service, request) if handler else {"ok": False, "error": "unknown op"}
        except Exception as error:  # a broken operation must not kill the simulator
            reply = {"ok": False, "error": "%s: %s" % (type(error).__name__, error)}
        out.write(json.dumps(reply) + "\n")
        out.flush()
    else:
        # The end of stdin; a demo keeps serving until it is told to stop.
        while keep_running:
            signal.pause()


if __name__ == "__main__":
    main()
