"""Writes the seed inputs of the FrameReader and FrameStream fuzz targets: byte streams as they
leave the TLS layer (run with /usr/bin/python3; uses python3-cbor2)."""

import json
import os
import struct
import zlib

import cbor2

CORPUS = os.path.dirname(os.path.abspath(__file__))
TARGETS = ("FrameReader", "FrameStream")
# FrameStream's cap on a frame's length word.
FRAME_CAP = 16384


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



def json_frame_of_length(length):
    """A JSON-text frame whose length word is exactly length."""
    pad = length - 1 - len(json.dumps({"cmd": "pad", "tag": "p", "x": ""}))
    return text({"cmd": "pad", "tag": "p", "x": "y" * pad})


# Several frames in one input, as one read of the TLS layer may bring them.
STREAMS.update({
    "mixed_formats": cbor({"cmd": "node_info", "tag": "s-1", "nid": "n1"})
    + zbor({"cmd": "connection_status", "tag": "s-2", "st": "connected", "traffic": [1, 2]})
    + text({"cmd": "banner", "tag": "s-3", "text": "hello"})
    + frame(3, cbor2.dumps({"cmd": "tail", "tag": "s-4"})),
    # A keep-alive between two frames, and a frame whose body ends in the next record.
    "keepalive_between": cbor({"cmd": "a", "tag": "1"}) + PING + cbor({"cmd": "b", "tag": "2"})
    + cbor({"cmd": "split", "tag": "3", "data": "z" * 1500}),
    # The compressed form starts at 2054 bytes of frame.
    "compress_boundary": zbor({"cmd": "big", "tag": "b", "data": list(range(600))})
    + cbor({"cmd": "near", "tag": "n", "data": "q" * 2030}),
    "at_cap": json_frame_of_length(FRAME_CAP) + cbor({"cmd": "after", "tag": "a"}),
    "past_cap": json_frame_of_length(FRAME_CAP + 1) + cbor({"cmd": "never", "tag": "n"}),
})

for target in TARGETS:
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in STREAMS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)
