"""Writes the seed inputs of the fuzz targets (run with /usr/bin/python3; uses python3-cbor2)."""

import json
import os
import zlib

import cbor2

HERE = os.path.dirname(os.path.abspath(__file__))

MESSAGES = [
    {"cmd": "get_local_list_dev", "tag": "gui0"},
    {"cmd": "connect_remote_dev", "tag": "gui1", "nid": "node-1", "devid": "dev-7",
     "params": {"compress": "zlib", "reconnect": True}},
    {"cmd": "set_proxy_settings", "tag": "gui2",
     "proxy_settings": {"settings": "socks5://127.0.0.1:1080", "auth": {"user": "u", "passwd": "p",
                                                                         "enabled": True}}},
    {"cmd": "notify_list_devs", "tag": "d9", "nodes": [
        {"nid": "n1", "name": "desk", "st": 1, "devs": [
            {"devid": "d1", "name": "Stick \u2116 1", "st": 2, "speed": 480.0, "shared": False,
             "conn": {"cid": 3, "zip": "lz4"}},
            {"devid": "d2", "name": "Printer", "st": 0, "vid": 1208, "pid": 4660, "conn": None}]}]},
    {"cmd": "banner", "x_banners": [{"id": -5, "text": "hello", "ratio": 0.1}]},
    [1, [2, 3], {"a": -1}],
    {"err": "OK", "tag": "gui3", "big": 18446744073709551615, "neg": -9223372036854775808},
]


def write(target, name, data):
    with open(os.path.join(HERE, target, name), "wb") as out:
        out.write(data)


for i, message in enumerate(MESSAGES):
    encoded = cbor2.dumps(message)
    write("CborDecode", "message%d.cbor" % i, encoded)
    write("ZborDecode", "message%d.zbor" % i, zlib.compress(encoded))
    write("JsonDecode", "message%d.json" % i,
          json.dumps(message).encode("utf-8"))
write("CborDecode", "nested.cbor", bytes([0x81]) * 40 + b"\x01")
write("CborDecode", "rfc_nested.cbor", bytes.fromhex("8301820203820405"))
write("ZborDecode", "repetitive.zbor", zlib.compress(cbor2.dumps("a" * 100000), 9))
write("JsonDecode", "comments.json", b"// c\n{\"a\": [1, 2.5e-3, \"\\u00fc\\n\"], /* x */ \"b\": null}")
