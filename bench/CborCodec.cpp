// Our CBOR codec (Json::Value <-> bytes, plain and zlib-compressed) beside Debian's libcbor
// building and serialising its own item tree from the same bytes.
#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"
#include "JSON/MessageDecoders.h"

#include <benchmark/benchmark.h>
#include <cbor.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A "notify_list_devs" message: one computer with 1,000 devices, using every member kind
// of the codec (strings, unsigned and negative integers, reals, booleans, null, arrays
// and nested objects).
Json::Value ComputerTree()
{
    Json::Value devices(Json::arrayValue);
    for (int i = 0; i < 1000; ++i) {
        Json::Value device(Json::objectValue);
        device["devid"] = "usb-" + std::to_string(100000 + i);
        // Every third name ends in a three-byte UTF-8 character, so the codecs also meet text that
        // is not plain ASCII.
        device["name"] = "Device " + std::to_string(i) + (i % 3 ? " (hub port)" : " \xe2\x84\x96");
        // Null for every fifth device (0, 5, 10 and so on), a string for the others.
        device["descr"] = i % 5 ? Json::Value("shared from the lab") : Json::Value();
        device["st"] = i % 4;
        device["vid"] = Json::UInt(0x1000 + i);
        device["pid"] = Json::UInt(0x2000 + 7 * i);
        device["serial"] = "SN" + std::to_string(987654321 + i);
        device["locked"] = i % 2 == 0;
        // Cycles through 480, 240 and 160, stored as reals.
        device["speed"] = 480.0 / (1 + i % 3);
        // Runs from -40 down to -89 and then starts again, which gives the tree its negative
        // integers.
        device["rssi"] = -40 - i % 50;
        // Devices 0, 3, 6 up to 999 get a connection, 334 in all; the others carry an explicit
        // null, so the member is present in each device.
        if (i % 3 == 0) {
            Json::Value connection(Json::objectValue);
            connection["cid"] = Json::UInt(i);
            connection["zip"] = "lz4";
            connection["reconnect"] = true;
            connection["traffic"] = Json::Value(Json::arrayValue);
            // This number is above the 32-bit range, so it needs CBOR's eight-byte integer form.
            // The next one starts at 0 for device 0 and passes 32 bits from device 45 on.
            connection["traffic"].append(Json::UInt64(1234567890123ULL + i));
            connection["traffic"].append(Json::UInt64(98765432ULL * i));
            connection["ratio"] = 0.1 * i;
            device["conn"] = connection;
        } else {
            device["conn"] = Json::Value();
        }
        Json::Value invites(Json::arrayValue);
        // Gives 0, 1 or 2 invites: device 5 gets two, with the ids 50 and 51, and device 6 gets an
        // empty array. The factor of 10 keeps the ids unique, as k stays below 10.
        for (int k = 0; k < i % 3; ++k) {
            Json::Value invite(Json::objectValue);
            invite["invid"] = Json::UInt(i * 10 + k);
            invite["email"] = "user" + std::to_string(k) + "@example.com";
            invite["st"] = k;
            invites.append(invite);
        }
        device["invites"] = invites;
        devices.append(device);
    }
    Json::Value node(Json::objectValue);
    node["nid"] = "4f1c2a7e-0d3b-4a5e-9b61-2c8d7e6f5a40";
    node["name"] = "build-server";
    node["st"] = 1;
    node["online"] = true;
    node["os"] = "Linux";
    node["devs"] = devices;
    Json::Value message(Json::objectValue);
    message["cmd"] = "notify_list_devs";
    message["tag"] = "daemon-4711";
    message["nodes"] = Json::Value(Json::arrayValue);
    message["nodes"].append(node);
    return message;
}

// The tree is built on the first call and shared read-only by the benchmarks, so both codecs work
// on the same message.
const Json::Value& Tree()
{
    static const Json::Value tree = ComputerTree();
    return tree;
}

// The bytes come from our encoder, and libcbor is given these too. Callers fetch them before their
// timed loop, so neither building nor encoding the tree is timed there.
const std::vector<uint8_t>& TreeBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        cbor::encode(Tree(), out);
        return out;
    }();
    return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    // compressBound gives the worst-case size for this input. The call below takes size as the
    // room available and sets it to the bytes written, to which the buffer is then cut.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, data.data(), data.size());
    out.resize(size);
    return out;
}

// The caller must pass at least the inflated size as expected: zlib's one-shot call does not grow
// the buffer, and the zlib format does not record that size.
std::vector<uint8_t> Uncompress(const std::vector<uint8_t>& data, size_t expected)
{
    std::vector<uint8_t> out(expected);
    uLongf size = expected;
    uncompress(out.data(), &size, data.data(), data.size());
    out.resize(size);
    return out;
}

// Decode then encode: the bytes of the message in, the same bytes out.
void OursDecodeEncode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TreeBytes();
    for (auto _ : state) {
        // A new value in each round, so building the tree and freeing it are both in the time, as
        // libcbor's load and decref are in its loop.
        Json::Value value;
        const char* error = nullptr;
        if (!cbor::decode(bytes.data(), bytes.size(), value, &error))
            state.SkipWithError(error);
        std::vector<uint8_t> out;
        cbor::encode(value, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the message once per round although it is both read and written, so the rate compares
    // with the other loops over these bytes.
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["cbor_bytes"] = static_cast<double>(bytes.size());
}

void LibcborDecodeEncode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TreeBytes();
    for (auto _ : state) {
        cbor_load_result result;
        cbor_item_t* item = cbor_load(bytes.data(), bytes.size(), &result);
        if (!item)
            state.SkipWithError("cbor_load failed");
        unsigned char* out = nullptr;
        size_t capacity = 0;
        // libcbor allocates the output buffer itself and leaves it to the caller to free. The
        // return value is the number of bytes written.
        const size_t written = cbor_serialize_alloc(item, &out, &capacity);
        benchmark::DoNotOptimize(written);
        std::free(out);
        // Drops the only reference to the root, which releases the whole item tree; without it
        // each round would leak one.
        cbor_decref(&item);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void OursDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TreeBytes();
    for (auto _ : state) {
        Json::Value value;
        cbor::decode(bytes.data(), bytes.size(), value, nullptr);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void LibcborDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TreeBytes();
    for (auto _ : state) {
        cbor_load_result result;
        cbor_item_t* item = cbor_load(bytes.data(), bytes.size(), &result);
        benchmark::DoNotOptimize(item);
        cbor_decref(&item);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void OursEncode(benchmark::State& state)
{
    const Json::Value& tree = Tree();
    for (auto _ : state) {
        // Starts empty each time, so the growth of the output vector is part of the encoding time.
        std::vector<uint8_t> out;
        cbor::encode(tree, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * TreeBytes().size());
}

void LibcborEncode(benchmark::State& state)
{
    cbor_load_result result;
    // Loaded once before the loop and released after it, so only serialising is timed.
    cbor_item_t* item = cbor_load(TreeBytes().data(), TreeBytes().size(), &result);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        size_t capacity = 0;
        benchmark::DoNotOptimize(cbor_serialize_alloc(item, &out, &capacity));
        std::free(out);
    }
    cbor_decref(&item);
    state.SetBytesProcessed(state.iterations() * TreeBytes().size());
}

// The compressed form as the message connection uses it: inflate and decode, then
// encode and compress again.
void OursZborDecodeEncode(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compress(TreeBytes());
    for (auto _ : state) {
        Json::Value value;
        std::string error;
        if (!corvanti::JSON::ZborDecoder(reinterpret_cast<const char*>(compressed.data()), compressed.size(), value,
                                         error))
            state.SkipWithError(error.c_str());
        std::vector<uint8_t> out;
        cbor::encode(value, out);
        // The temporary vector lives until the end of this full expression, so the pointer is
        // still valid when it is handed over.
        benchmark::DoNotOptimize(Compress(out).data());
    }
    state.SetBytesProcessed(state.iterations() * TreeBytes().size());
    state.counters["compressed_bytes"] = static_cast<double>(compressed.size());
}

void LibcborZborDecodeEncode(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compress(TreeBytes());
    // Uncompress needs the inflated size from outside, so it is taken from the original bytes. The
    // decoder in our own benchmark is given only the compressed data.
    const size_t inflated = TreeBytes().size();
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = Uncompress(compressed, inflated);
        cbor_load_result result;
        cbor_item_t* item = cbor_load(bytes.data(), bytes.size(), &result);
        unsigned char* out = nullptr;
        size_t capacity = 0;
        const size_t written = cbor_serialize_alloc(item, &out, &capacity);
        // Compress takes a vector, so the serialised bytes are copied into one first, and that
        // copy is in the time.
        benchmark::DoNotOptimize(Compress(std::vector<uint8_t>(out, out + written)).data());
        std::free(out);
        cbor_decref(&item);
    }
    state.SetBytesProcessed(state.iterations() * TreeBytes().size());
    state.counters["compressed_bytes"] = static_cast<double>(compressed.size());
}

// A map of K keys that are no UTF-8 and that repair makes U+FFFD, then K repeats of U+FFFD as a
// valid key: the check for names made equal by repair must cost each key once. The map fits a
// zlib frame of about a kilobyte.
void OursDecodeRepairedRepeats(benchmark::State& state)
{
    const size_t keys = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> bytes = {0xBA};  // a map whose count takes 4 bytes
    // The count covers both halves and is written high byte first: 30000 keys make 60000 pairs,
    // written as 00 00 EA 60. Twice the key count must therefore fit in 32 bits.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>((2 * keys) >> shift));
    // 0x61 starts a text string of one byte. The bytes 0x80 to 0xBF can only continue a UTF-8
    // character, so alone they are invalid; the 64 of them recur in turn.
    for (size_t i = 0; i < keys; ++i)
        bytes.insert(bytes.end(), {0x61, static_cast<uint8_t>(0x80 + i % 64), 0x00});  // a stray byte: 0
    // 0x63 starts a text string of three bytes. With five bytes here, three in each entry above
    // and five for the head, 30000 keys make 240005 bytes before compression.
    for (size_t i = 0; i < keys; ++i)
        bytes.insert(bytes.end(), {0x63, 0xEF, 0xBF, 0xBD, 0x00});  // U+FFFD: 0
    for (auto _ : state) {
        Json::Value value;
        const char* error = nullptr;
        if (!cbor::decode(bytes.data(), bytes.size(), value, &error))
            state.SkipWithError(error);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["compressed_bytes"] = static_cast<double>(Compress(bytes).size());
}

BENCHMARK(OursDecodeEncode);
BENCHMARK(LibcborDecodeEncode);
BENCHMARK(OursDecode);
BENCHMARK(LibcborDecode);
BENCHMARK(OursEncode);
BENCHMARK(LibcborEncode);
BENCHMARK(OursZborDecodeEncode);
BENCHMARK(LibcborZborDecodeEncode);
BENCHMARK(OursDecodeRepairedRepeats)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}
