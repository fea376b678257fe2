"""Writes the seed inputs of the FrameReader fuzz target: byte streams as they leave the TLS
layer (run with /usr/bin/python3; uses python3-cbor2)."""

import json
import os
import struct
import zlib

import cbor2

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FrameReader")


def frame(fmt, payload):
    return struct.pack("<I", len(payload) + 1) + bytes([fmt]) + payload


def cbor(message):
    return frame(3, cbor2.dumps(message))


def zbor(message):
    return frame(4, zlib.compress(cbor2.dumps(message)))


def text(message, fmt=1):
    return frame(fmt, json.dumps(message).encode("utf-8"))


PING = b"\0\0\0\0"
STREAMS = {
    "replies": cbor({"cmd": "fuzz", "tag": "fz-0", "err": "ACK"})
    + cbor({"cmd": "fuzz", "tag": "fz-0", "err": "OK"})
    + zbor({"cmd": "fuzz", "tag": "fz-1", "err": "ACK"})
    + text({"cmd": "fuzz", "tag": "fz-2", "err": "ERROR"})
    + cbor({"cmd": "fuzz", "tag": "fz-3"}),
    "commands": cbor({"cmd": "node_info", "tag": "svc-1", "nid": "n1", "nodes": ["n1", "n2"]})
    + PING
    + zbor({"cmd": "notify_list_devs", "tag": "svc-2", "nid": "n2",
            "devs": {"d1": {"st": "onl", "info": {"name": "x" * 3000, "kind": "usb"}}}})
    + text({"cmd": "chat_msg", "tag": 7, "auth": {"passwd": "p"}}, 5),
    "null_and_scalars": frame(3, b"") + frame(3, b"\xf6") + cbor([1, 2, {"tag": "fz-1"}]) + cbor("text")
    + text(12.5, 0),
    "pings": PING * 3 + cbor({"cmd": "after", "tag": "a"}),
    "oversized": struct.pack("<I", 0xFFFFFFF0) + b"\x03",
    "truncated": cbor({"cmd": "whole", "tag": "w"}) + cbor({"cmd": "cut", "tag": "c"})[:9],
}

os.makedirs(HERE, exist_ok=True)
for name, data in STREAMS.items():
    with open(os.path.join(HERE, name + ".bin"), "wb") as out:
        out.write(data)
