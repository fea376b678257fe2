"""An independent CBOR implementation (Debian's python3-cbor2) that the codec tests meet.

  cbor2_peer.py decode   reads lines of hex CBOR on stdin, decodes each with cbor2 and
                         writes one line per input: its description, or "error: ...".
  cbor2_peer.py encode   writes the items that cbor2 encodes from a fixed table and from
                         seeded random values, one per line:
                           "ok <hex> <description>" for items that the codec accepts,
                           "reject <hex> <error text>" for items that it must refuse.

A description tells the kinds apart exactly, in the form that the C++ tests write:
"n", "t", "f", "i:<decimal>", "d:<IEEE bits in hex>", "s:<hex of the UTF-8 bytes>",
"[a,b]", "{key=value,...}" with keys in ascending byte order.
"""

import io
import random
import struct
import sys

import cbor2


def describe(obj):
    if obj is None:
        return "n"
    if obj is True:
        return "t"
    if obj is False:
        return "f"
    if isinstance(obj, int):
        return "i:%d" % obj
    if isinstance(obj, float):
        return "d:" + struct.pack(">d", obj).hex()
    if isinstance(obj, str):
        return "s:" + obj.encode("utf-8").hex()
    if isinstance(obj, list):
        return "[" + ",".join(describe(x) for x in obj) + "]"
    if isinstance(obj, dict):
        if not all(isinstance(k, str) for k in obj):
            return "?"
        keys = sorted(obj, key=lambda k: k.encode("utf-8"))
        return "{" + ",".join(describe(k) + "=" + describe(obj[k]) for k in keys) + "}"
    return "?" + type(obj).__name__


def decode_lines():
    for line in sys.stdin:
        line = line.strip()
        try:
            print(describe(cbor2.loads(bytes.fromhex(line))))
        except Exception as error:  # any refusal is reported, not raised
            print("error: %s" % type(error).__name__)


INTEGERS = [0, 1, 23, 24, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**63 - 1, 2**63,
            2**64 - 1, -1, -24, -25, -256, -257, -65536, -65537, -2**31, -2**32,
            -2**32 - 1, -2**63]
FLOATS = [0.0, -0.0, 0.1, 1.5, -4.1, 1e300, -1e-300, 5e-324, 2.0**-1074 * 3,
          1.7976931348623157e308, 123456.789]
TEXTS = ["", "a", "IETF", "\"\\", "\u00fc", "\u6c34", "\U00010151", "x" * 23, "x" * 24,
         "y" * 255, "z" * 256, "w" * 70000, "nul\u0000inside", "\u0001\u001f"]


def random_value(rng, depth):
    kind = rng.randrange(9 if depth > 0 else 7)
    if kind == 0:
        return None
    if kind == 1:
        return rng.random() < 0.5
    if kind == 2:
        return rng.choice(INTEGERS) if rng.random() < 0.5 else rng.randrange(-2**63, 2**64)
    if kind == 3:
        while True:
            number = struct.unpack(">d", rng.getrandbits(64).to_bytes(8, "big"))[0]
            if number == number and abs(number) != float("inf"):
                return number
    if kind in (4, 5):
        return "".join(chr(rng.choice([rng.randrange(0x20, 0x7f), rng.randrange(0xa0, 0xd7ff),
                                       rng.randrange(0x10000, 0x10ffff)]))
                       for _ in range(rng.randrange(12)))
    if kind == 6:
        return rng.choice(FLOATS + INTEGERS)
    if kind == 7:
        return [random_value(rng, depth - 1) for _ in range(rng.randrange(6))]
    return {random_value_key(rng): random_value(rng, depth - 1) for _ in range(rng.randrange(6))}


def random_value_key(rng):
    return "".join(chr(rng.randrange(0x61, 0x7b)) for _ in range(rng.randrange(8)))


def accepted_values():
    values = [None, True, False] + INTEGERS + FLOATS + TEXTS
    values += [[], {}, [1, [2, 3], [4, 5]], list(range(1, 26)), {"a": 1, "b": [2, 3]},
               ["a", {"b": "c"}], {"b": 1, "a": 2}, {"": {"": []}}, list(range(1000)),
               {("k%05d" % i): i for i in range(300)}]
    rng = random.Random(8949)
    values += [random_value(rng, 4) for _ in range(500)]
    return values


def with_encoder(build):
    buffer = io.BytesIO()
    build(cbor2.CBOREncoder(buffer))
    return buffer.getvalue()


def indefinite(head, items):
    """An indefinite-length item: cbor2 writes the elements, the head and break are raw."""
    def build(encoder):
        encoder.write(bytes([head]))
        for item in items:
            encoder.encode(item)
        encoder.write(b"\xff")
    return with_encoder(build)


def rejected_items():
    unsupported = "unsupported type"
    additional = "unexpected additional info"
    items = [
        (cbor2.dumps(b""), unsupported),
        (cbor2.dumps(b"bytes"), unsupported),
        (cbor2.dumps([1, b"x"]), unsupported),
        (cbor2.dumps({"k": b"x"}), unsupported),
        (cbor2.dumps(cbor2.CBORTag(1, 5)), unsupported),
        (cbor2.dumps(cbor2.CBORTag(55799, {"a": 1})), unsupported),
        (cbor2.dumps(2**64), unsupported),
        (cbor2.dumps(-2**64 - 1), unsupported),
        (cbor2.dumps(cbor2.undefined), unsupported),
        (cbor2.dumps(cbor2.CBORSimpleValue(16)), unsupported),
        (cbor2.dumps(cbor2.CBORSimpleValue(255)), unsupported),
        (cbor2.dumps(1.5, canonical=True), unsupported),
        (cbor2.dumps(100000.0, canonical=True), unsupported),
        (cbor2.dumps(float("inf")), unsupported),
        (cbor2.dumps(float("nan")), unsupported),
        (cbor2.dumps({1: 2}), "object key should be string"),
        (cbor2.dumps({(1, 2): "tuple key"}), "object key should be string"),
        (cbor2.dumps(-2**63 - 1), "integer out of range"),
        (cbor2.dumps(-2**64), "integer out of range"),
        (indefinite(0x9F, []), additional),
        (indefinite(0x9F, [1, [2, 3]]), additional),
        (indefinite(0xBF, ["a", 1]), additional),
        (indefinite(0x7F, ["strea", "ming"]), additional),
        (indefinite(0x5F, [b"\x01\x02", b"\x03"]), unsupported),
        (bytes([0x82, 0x01]) + indefinite(0x9F, [2]), additional),
    ]
    for data, _ in items:
        cbor2.loads(data)  # each is well-formed CBOR
    return items


def encode_lines():
    for value in accepted_values():
        print("ok %s %s" % (cbor2.dumps(value).hex(), describe(value)))
    for data, error in rejected_items():
        print("reject %s %s" % (data.hex(), error))


if __name__ == "__main__":
    if sys.argv[1:] == ["decode"]:
        decode_lines()
    elif sys.argv[1:] == ["encode"]:
        encode_lines()
    else:
        sys.exit(__doc__)
