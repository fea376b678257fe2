"""A simulator of the service's web interface, for the tests.

HTTPS on a free loopback port with a server certificate from the tests' own certificate
authority. It checks each request the way the real service would (method, path, headers, the
order of the form fields, "timestamp" and the "token" signature) and answers "/nodes/add",
"/nodes/delete" and "/nodes/deleteall", or follows a script of answers and faults.

    webservice.py --ca DIR --signing-key KEY [--server-cert VARIANT] [--skew SECONDS] [--demo FILE]

DIR holds ca.pem/ca.key and other_ca.pem/other_ca.key (tests/support/make_test_pki.py). VARIANT is good
(default), expired, notyet, otherca (signed by the other authority) or wronghost (names
another host only). With --demo FILE (sim/demo_account.json) only that account's "email" and
"password" pass ("NOT_REGISTERED" for another e-mail, "WRONG_PASSWORD" for another password),
and the simulator keeps serving after the end of stdin until SIGTERM. When listening it prints
one JSON line {"port": N}. It is then driven by JSON lines on stdin, each answered by one JSON
line on stdout:

    {"cmd": "script", "actions": [ACTION, ...]}  queue answers: one per accepted connection
    {"cmd": "requests"}                          every request so far: {"requests": [...]}
    {"cmd": "wait_requests", "count": N, "timeout": S}
    {"cmd": "nodes"}                             the registered hardware ids
    {"cmd": "set", "skew": S, "node_cert": VARIANT}
    {"cmd": "quit"}                              (end of input does the same)

An ACTION is an object with "kind":
    normal        check the request and answer it by its path (the default)
    status        200 with {"status": ACTION["status"], ...ACTION["extra"]}
    json          200 with ACTION["body"] as JSON text
    http          ACTION["code"] with ACTION["body"] (text)
    html          200 with an HTML page
    raw           read the request, send ACTION["data"] (latin-1 text) and close
    close         read the request and close without answering
    close_at_accept, stall_handshake, stall, stall_body (header with Content-Length 100,
    then nothing), short_body (Content-Length 100, 10 bytes, then close)
"""

import argparse
import errno
import hashlib
import json
import os
import re
import select
import signal
import socket
import socketserver
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certs  # noqa: E402

FORMS = {
    "/nodes/add": ["ver", "email", "password", "platform", "name", "hid", "csr", "timestamp", "token"],
    "/nodes/delete": ["ver", "email", "password", "hid", "timestamp", "token"],
    "/nodes/deleteall": ["ver", "email", "password", "timestamp", "token"],
}
USER_AGENT = re.compile(r"^Corvanti/\S+ \(Macintosh; Intel Mac OS X\)$")
CONTENT_TYPE = "application/x-www-form-urlencoded;charset=utf-8"
TIMESTAMP_TOLERANCE = 600
MAX_HEADER = 65536


class State:
    def __init__(self, args):
        self.lock = threading.Condition()
        self.stop = threading.Event()
        self.signing_key = args.signing_key
        self.skew = args.skew
        self.node_cert = "good"
        self.actions = []
        self.requests = []
        self.nodes = set()
        self.account = None  # (e-mail, password) of the one account that --demo admits
        self.ca = certs.load_ca(os.path.join(args.ca, "ca.pem"), os.path.join(args.ca, "ca.key"))
        self.other_ca = certs.load_ca(os.path.join(args.ca, "other_ca.pem"), os.path.join(args.ca, "other_ca.key"))

    def next_action(self):
        with self.lock:
            return self.actions.pop(0) if self.actions else {"kind": "normal"}

    def record(self, request):
        with self.lock:
            self.requests.append(request)
            self.lock.notify_all()


def reply_bytes(code, body, content_type="application/json"):
    reason = {200: "OK", 400: "Bad Request", 404: "Not Found", 503: "Service Unavailable"}.get(code, "Status")
    data = body.encode("utf-8")
    head = (f"HTTP/1.1 {code} {reason}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {len(data)}\r\nConnection: close\r\n\r\n")
    return head.encode("latin-1") + data


def read_request(conn):
    """The request as a dict, or None when the client closed or sent no valid header."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > MAX_HEADER:
            return None
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    headers = []
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.append([name, value.strip()])
    length = 0
    for name, value in headers:
        if name.lower() == "content-length" and value.isdigit():
            length = int(value)
    # The body, then the two bytes CR LF that the client sends after it.
    conn.settimeout(2.0)
    try:
        while len(rest) < length + 2:
            chunk = conn.recv(65536)
            if not chunk:
                break
            rest += chunk
    except (socket.timeout, OSError):
        pass
    body = rest[:length]
    return {
        "method": parts[0] if parts else "",
        "path": parts[1] if len(parts) > 1 else "",
        "version": parts[2] if len(parts) > 2 else "",
        "headers": headers,
        "body": body.decode("latin-1"),
        "trailer": rest[length:].decode("latin-1"),
    }


def header(request, name):
    values = [v for n, v in request["headers"] if n.lower() == name.lower()]
    return values[0] if len(values) == 1 else None


def check(state, request):
    """Fills request["form"] and request["problems"]."""
    problems = []
    if request["method"] != "POST":
        problems.append("method")
    if request["version"] != "HTTP/1.1":
        problems.append("version")
    if request["path"] not in FORMS:
        problems.append("path")
    if header(request, "Host") != state.host_name:
        problems.append("host")
    if header(request, "Accept") != "*/*":
        problems.append("accept")
    if not USER_AGENT.match(header(request, "User-Agent") or ""):
        problems.append("user-agent")
    if header(request, "Content-Type") != CONTENT_TYPE:
        problems.append("content-type")
    if header(request, "Connection") != "close":
        problems.append("connection")
    if header(request, "Content-Length") != str(len(request["body"].encode("latin-1"))):
        problems.append("content-length")
    if request["trailer"] != "\r\n":
        problems.append("trailer")
    form = []
    try:
        form = urllib.parse.parse_qsl(request["body"].encode("latin-1").decode("utf-8"),
                                      keep_blank_values=True, strict_parsing=bool(request["body"]))
    except (ValueError, UnicodeDecodeError):
        problems.append("form")
    request["form"] = form
    names = [n for n, _ in form]
    if request["path"] in FORMS and names != FORMS[request["path"]]:
        problems.append("fields")
    values = dict(form)
    if values.get("ver") != "1":
        problems.append("ver")
    stamp = values.get("timestamp", "")
    if not stamp.isdigit() or abs(int(stamp) - time.time()) > TIMESTAMP_TOLERANCE:
        problems.append("timestamp")
    if form:
        signed = "".join(v for _, v in form[:-1]) + state.signing_key
        if names[-1] != "token" or form[-1][1] != hashlib.md5(signed.encode("utf-8")).hexdigest():
            problems.append("token")
    request["problems"] = problems
    return problems


def answer_by_path(state, request):
    values = dict(request["form"])
    path = request["path"]
    hid = values.get("hid", "")
    if state.account is not None:
        if values.get("email") != state.account[0]:
            return {"status": "NOT_REGISTERED"}
        if values.get("password") != state.account[1]:
            return {"status": "WRONG_PASSWORD"}
    with state.lock:
        if path == "/nodes/add":
            if hid in state.nodes:
                return {"status": "NODE_EXISTS"}
            state.nodes.add(hid)
            variant = state.node_cert
            skew = state.skew
        elif path == "/nodes/delete":
            state.nodes.discard(hid)
            return {"status": "OK"}
        else:
            state.nodes.clear()
            return {"status": "OK"}
    ca_cert, ca_key = state.other_ca if variant == "otherca" else state.ca
    try:
        node = certs.node_cert_from_csr(values.get("csr", ""), ca_cert, ca_key,
                                        "good" if variant == "otherca" else variant)
    except ValueError:
        return {"status": "BAD_CSR"}
    # The issued certificate travels with the authority that the client trusts.
    chain = certs.cert_pem(node) + certs.cert_pem(state.ca[0])
    return {"status": "OK", "certificate": chain, "timestamp": str(int(time.time()) + skew),
            "user_email": values.get("email", "")}


def wait_for_close(conn, state):
    """Holds the connection silent until the client goes away or the simulator stops."""
    conn.setblocking(False)
    while not state.stop.is_set():
        ready, _, _ = select.select([conn], [], [], 0.2)
        if ready:
            try:
                if not conn.recv(4096):
                    return
            except ssl.SSLWantReadError:
                continue
            except OSError:
                return


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.state
        action = state.next_action()
        kind = action.get("kind", "normal")
        raw = self.request
        if kind == "close_at_accept":
            return
        if kind == "stall_handshake":
            wait_for_close(raw, state)
            return
        try:
            conn = self.server.tls.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.serve(conn, state, action, kind)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def serve(self, conn, state, action, kind):
        request = read_request(conn)
        if request is None:
            return
        check(state, request)
        request["action"] = kind
        state.record(request)
        if kind == "normal":
            if request["problems"]:
                conn.sendall(reply_bytes(400, json.dumps({"status": "BAD_REQUEST",
                                                           "problems": request["problems"]})))
            else:
                conn.sendall(reply_bytes(200, json.dumps(answer_by_path(state, request))))
        elif kind == "status":
            body = dict(action.get("extra", {}))
            body["status"] = action["status"]
            conn.sendall(reply_bytes(200, json.dumps(body)))
        elif kind == "json":
            conn.sendall(reply_bytes(200, json.dumps(action["body"])))
        elif kind == "http":
            conn.sendall(reply_bytes(action.get("code", 503), action.get("body", ""), "text/plain"))
        elif kind == "html":
            conn.sendall(reply_bytes(200, "<html><body><h1>Maintenance</h1></body></html>", "text/html"))
        elif kind == "raw":
            conn.sendall(action["data"].encode("latin-1"))
        elif kind == "close":
            return
        elif kind == "stall":
            wait_for_close(conn, state)
        elif kind == "stall_body":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")
            wait_for_close(conn, state)
        elif kind == "short_body":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    request_queue_size = 64


class Server6(Server):
    address_family = socket.AF_INET6


def make_servers():
    """A server on 127.0.0.1 and, where the machine has it, one on ::1 with the same port, so
    that a proxy that resolves "localhost" to either address reaches the simulator."""
    for _ in range(50):
        server = Server(("127.0.0.1", 0), Handler)
        try:
            return [server, Server6(("::1", server.server_address[1]), Handler)]
        except OSError as error:
            server.server_close()
            if error.errno != errno.EADDRINUSE:
                break
    return [Server(("127.0.0.1", 0), Handler)]


def make_tls(state, variant, workdir):
    ca_cert, ca_key = state.other_ca if variant == "otherca" else state.ca
    if variant == "wronghost":
        cert, key = certs.server_cert(ca_cert, ca_key, ["other.test"], [])
    else:
        cert, key = certs.server_cert(ca_cert, ca_key, [state.host_name], ["127.0.0.1"],
                                      variant if variant in ("expired", "notyet") else "good")
    chain = os.path.join(workdir, "server-chain.pem")
    key_file = os.path.join(workdir, "server.key")
    with open(chain, "w") as f:
        f.write(certs.cert_pem(cert) + certs.cert_pem(ca_cert))
    with open(key_file, "w") as f:
        f.write(certs.key_pem(key))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain, key_file)
    return context


def control(state, servers):
    out = sys.stdout
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
        except ValueError:
            answer = {"error": "bad command"}
        else:
            answer = run_command(state, command)
        out.write(json.dumps(answer) + "\n")
        out.flush()
        if command.get("cmd") == "quit":
            break
    else:
        # The end of stdin; a demo keeps serving until it is told to stop.
        while state.account is not None:
            signal.pause()
    state.stop.set()
    for server in servers:
        server.shutdown()


def run_command(state, command):
    cmd = command.get("cmd")
    if cmd == "script":
        with state.lock:
            state.actions.extend(command.get("actions", []))
        return {"ok": True}
    if cmd == "requests":
        with state.lock:
            return {"requests": list(state.requests)}
    if cmd == "wait_requests":
        deadline = time.monotonic() + float(command.get("timeout", 10))
        with state.lock:
            while len(state.requests) < int(command.get("count", 1)):
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                state.lock.wait(left)
            return {"requests": list(state.requests)}
    if cmd == "nodes":
        with state.lock:
            return {"nodes": sorted(state.nodes)}
    if cmd == "set":
        with state.lock:
            if "skew" in command:
                state.skew = int(command["skew"])
            if "node_cert" in command:
                state.node_cert = command["node_cert"]
            for hid in command.get("add_nodes", []):
                state.nodes.add(hid)
        return {"ok": True}
    if cmd == "quit":
        return {"ok": True}
    return {"error": "unknown command"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ca", required=True)
    parser.add_argument("--signing-key", required=True)
    parser.add_argument("--host-name", default="localhost")
    parser.add_argument("--server-cert", default="good")
    parser.add_argument("--skew", type=int, default=0)
    parser.add_argument("--demo", help="admit only the account of this file")
    args = parser.parse_args()

    state = State(args)
    state.host_name = args.host_name
    if args.demo:
        with open(args.demo, encoding="utf-8") as demo_file:
            demo = json.load(demo_file)
        state.account = (demo["email"], demo["password"])
        # SIGTERM ends it as the end of stdin does.
        signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    with tempfile.TemporaryDirectory() as workdir:
        servers = make_servers()
        tls = make_tls(state, args.server_cert, workdir)
        for server in servers:
            server.state = state
            server.tls = tls
            threading.Thread(target=server.serve_forever, daemon=True).start()
        sys.stdout.write(json.dumps({"port": servers[0].server_address[1]}) + "\n")
        sys.stdout.flush()
        control(state, servers)
        for server in servers:
            server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
