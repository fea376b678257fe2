"""A scripted proxy for the tests: each accepted connection follows the next script of steps,
so that a test can play any proxy, well-behaved or not (silent, garbage, split replies,
refusals), and check the bytes the client sent.

    scriptproxy.py

When listening it prints one JSON line {"port": N}. It is then driven by JSON lines on stdin,
each answered by one JSON line on stdout:

    {"cmd": "script", "connections": [[STEP, ...], ...]}  one list of steps per connection
    {"cmd": "received"}    {"connections": [HEX, ...]}: what each connection sent before relaying
    {"cmd": "wait_done", "count": N, "timeout": S}  waits until N connections have finished
                           their script; answers like "received"
    {"cmd": "quit"}        (end of input does the same)

A connection without a script of its own is closed at once. Steps (objects with one key):
    {"read": N}            read exactly N bytes
    {"read_socks4": 1}     a SOCKS4/4a request: 8 bytes, the user id, and the host for 4a
    {"read_socks5": 1}     a SOCKS5 CONNECT request, its length from the address type
    {"read_http": 1}       up to and including the blank line
    {"send": HEX}          send these bytes
    {"sleep": MS}
    {"stall": 1}           say nothing until the client goes away
    {"relay": "HOST:PORT"} connect there and pass bytes both ways until one side closes
    {"close": 1}
"""

import json
import select
import socket
import sys
import threading
import time


class State:
    def __init__(self):
        self.lock = threading.Condition()
        self.stop = threading.Event()
        self.scripts = []
        self.received = []
        self.done = 0


def recv_exact(conn, n, log):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    log.extend(data)
    return data


def recv_until(conn, end, log, limit=65536):
    data = b""
    while not data.endswith(end):
        chunk = conn.recv(1)
        if not chunk:
            raise EOFError
        data += chunk
        if len(data) > limit:
            raise EOFError
    log.extend(data)
    return data


def stall(conn, state):
    while not state.stop.is_set():
        ready, _, _ = select.select([conn], [], [], 0.2)
        if ready:
            try:
                if not conn.recv(4096):
                    return
            except OSError:
                return


def relay(conn, target, state):
    host, _, port = target.rpartition(":")
    upstream = socket.create_connection((host, int(port)), timeout=10)
    upstream.settimeout(None)
    pair = {conn: upstream, upstream: conn}
    try:
        while not state.stop.is_set():
            ready, _, _ = select.select(list(pair), [], [], 0.2)
            for side in ready:
                data = side.recv(65536)
                if not data:
                    return
                pair[side].sendall(data)
    finally:
        upstream.close()


def run(conn, steps, log, state):
    for step in steps:
        if "read" in step:
            recv_exact(conn, int(step["read"]), log)
        elif "read_socks4" in step:
            head = recv_exact(conn, 8, log)
            recv_until(conn, b"\0", log)
            if head[4:7] == b"\0\0\0" and head[7] != 0:
                recv_until(conn, b"\0", log)
        elif "read_socks5" in step:
            head = recv_exact(conn, 4, log)
            if head[3] == 1:
                recv_exact(conn, 4 + 2, log)
            elif head[3] == 4:
                recv_exact(conn, 16 + 2, log)
            else:
                size = recv_exact(conn, 1, log)[0]
                recv_exact(conn, size + 2, log)
        elif "read_http" in step:
            recv_until(conn, b"\r\n\r\n", log)
        elif "send" in step:
            conn.sendall(bytes.fromhex(step["send"]))
        elif "sleep" in step:
            time.sleep(step["sleep"] / 1000.0)
        elif "stall" in step:
            stall(conn, state)
        elif "relay" in step:
            relay(conn, step["relay"], state)
        elif "close" in step:
            return


def serve(conn, state):
    with state.lock:
        steps = state.scripts.pop(0) if state.scripts else []
        log = bytearray()
        state.received.append(log)
    try:
        run(conn, steps, log, state)
    except (EOFError, OSError):
        pass
    finally:
        conn.close()
        with state.lock:
            state.done += 1
            state.lock.notify_all()


def accept_loop(listener, state):
    while not state.stop.is_set():
        ready, _, _ = select.select([listener], [], [], 0.2)
        if not ready:
            continue
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, state), daemon=True).start()


def received(state):
    with state.lock:
        return {"connections": [bytes(log).hex() for log in state.received], "done": state.done}


def main():
    state = State()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    threading.Thread(target=accept_loop, args=(listener, state), daemon=True).start()
    print(json.dumps({"port": listener.getsockname()[1]}), flush=True)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        cmd = command.get("cmd")
        if cmd == "script":
            with state.lock:
                state.scripts.extend(command.get("connections", []))
            answer = {"ok": True}
        elif cmd == "received":
            answer = received(state)
        elif cmd == "wait_done":
            deadline = time.monotonic() + float(command.get("timeout", 10))
            with state.lock:
                while state.done < int(command.get("count", 1)):
                    left = deadline - time.monotonic()
                    if left <= 0:
                        break
                    state.lock.wait(left)
            answer = received(state)
        else:
            answer = {"ok": True}
        print(json.dumps(answer), flush=True)
        if cmd == "quit":
            break
    state.stop.set()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
