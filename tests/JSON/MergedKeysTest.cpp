// Member names that hold a NUL byte or that are no UTF-8, as a peer may send them: each
// decoder keeps every name that stays distinct, and a value lost because repair made two
// names equal is logged with the computer it belongs to.

#include "JSON/CborEncoder.h"
#include "JSON/MessageDecoders.h"
#include "JSON/ValueText.h"
#include "LogCapture.h"
#include "ZlibCompressed.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <time.h>

#include <string>
#include <vector>

using corvanti::JSON::CborDecoder;
using corvanti::JSON::JsonDecoder;
using corvanti::JSON::StringToValue;
using corvanti::JSON::ZborDecoder;
using corvanti::testing::LogCapture;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

std::string Cbor(const Json::Value& value)
{
    std::vector<uint8_t> bytes;
    cbor::encode(value, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A CBOR map of the keys in order, each with its index as value: a peer may repeat a key,
// which no Json::Value can hold.
std::string CborMap(const std::vector<std::string>& keys)
{
    std::string map = "\xBA";  // a map whose count takes 4 bytes
    for (int shift = 24; shift >= 0; shift -= 8)
        map += char((keys.size() >> shift) & 0xFF);
    uint32_t index = 0;
    for (const std::string& key : keys) {
        map += "\x7A";  // a text whose length takes 4 bytes
        for (int shift = 24; shift >= 0; shift -= 8)
            map += char((key.size() >> shift) & 0xFF);
        map += key;
        map += "\x1A";
        for (int shift = 24; shift >= 0; shift -= 8)
            map += char((index >> shift) & 0xFF);
        ++index;
    }
    return map;
}

// The same as JSON text; the keys' bytes go in as they are.
std::string JsonMap(const std::vector<std::string>& keys)
{
    std::string text = "{";
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i ? ", \"" : "\"") + keys[i] + "\": " + std::to_string(i);
    return text + "}";
}

// One of 262,144 texts of three stray bytes (continuation bytes without a lead), all of which
// repair makes three U+FFFD.
std::string StrayBytes(size_t n)
{
    std::string text;
    for (int digit = 2; digit >= 0; --digit)
        text += char(0x80 + (n >> (6 * digit)) % 64);
    return text;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::vector<std::string> MemberNames(const Json::Value& object)
{
    std::vector<std::string> names;
    for (Json::Value::const_iterator it = object.begin(); it != object.end(); ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        names.emplace_back(begin, end);
    }
    return names;
}

TEST(MergedKeys, NulIsKeptAndNamesMadeEqualByRepairAreLogged)
{
    // Six device keys: two with a NUL byte, one beside them without it, and three that repair
    // makes equal (two stray bytes and the replacement character itself).
    Json::Value sent(Json::objectValue);
    sent["nid"] = "node-7";
    Json::Value& devs = sent["devs"];
    devs["dk"] = 0;
    devs[std::string("dk\0x", 4)] = 1;
    devs[std::string("dk\0y", 4)] = 2;
    devs["dk\xFF"] = 3;
    devs["dk\xFE"] = 4;
    devs["dk" + kReplacement] = 5;
    const std::string jsonText =
        "{\"nid\": \"node-7\", \"devs\": {\"dk\": 0, \"dk\\u0000x\": 1, \"dk\\u0000y\": 2, \"dk\xFF\": 3, "
        "\"dk\xFE\": 4, \"dk" + kReplacement + "\": 5}}";

    using Decoder = bool (*)(const char*, size_t, Json::Value&, std::string&);
    const Decoder json = [](const char* data, size_t size, Json::Value& value, std::string&) {
        return StringToValue(std::string(data, size), value);
    };
    struct Case
    {
        const char* what;
        Decoder decode;
        std::string payload;
    };
    const Case cases[] = {
        {"CBOR", CborDecoder, Cbor(sent)},
        {"zlib CBOR", ZborDecoder, ZlibCompressed(Cbor(sent))},
        {"JSON text", JsonDecoder, jsonText},
        {"JSON text through StringToValue", json, jsonText},
    };
    const std::vector<std::string> expected = {"dk", std::string("dk\0x", 4), std::string("dk\0y", 4), "dk" + kReplacement};
    LogCapture& log = LogCapture::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = log.Mark();
        Json::Value value;
        std::string error;
        ASSERT_TRUE(c.decode(c.payload.data(), c.payload.size(), value, error)) << error;
        EXPECT_EQ(MemberNames(value["devs"]), expected);
        EXPECT_EQ(value["devs"][std::string("dk\0x", 4)].asInt(), 1);
        EXPECT_EQ(value["devs"][std::string("dk\0y", 4)].asInt(), 2);
        EXPECT_EQ(value["devs"]["dk"].asInt(), 0);
        // Three names became one: two values lost, each loss one warning naming the computer.
        const std::string line = "member /devs/dk" + kReplacement + " of computer node-7";
        EXPECT_EQ(log.Count(line, mark), 2u);
        size_t warnings = 0;
        for (const LogCapture::Entry& entry : log.Since(mark))
            warnings += entry.level == 2;
        EXPECT_EQ(warnings, 2u);
    }
}

TEST(MergedKeys, RepairThatMergesNothingLogsNothing)
{
    Json::Value sent(Json::objectValue);
    sent["a\xFF"] = 1;
    sent["b\xFF"]["c\xFE"] = 2;
    const std::string jsonText = "{\"a\xFF\": 1, \"b\xFF\": {\"c\xFE\": 2}}";
    struct Case
    {
        const char* what;
        bool (*decode)(const char*, size_t, Json::Value&, std::string&);
        std::string payload;
    };
    const Case cases[] = {
        {"CBOR", CborDecoder, Cbor(sent)},
        {"JSON text", JsonDecoder, jsonText},
    };
    LogCapture& log = LogCapture::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = log.Mark();
        Json::Value value;
        std::string error;
        ASSERT_TRUE(c.decode(c.payload.data(), c.payload.size(), value, error)) << error;
        EXPECT_EQ(value["b" + kReplacement]["c" + kReplacement].asInt(), 2);
        EXPECT_EQ(log.Since(mark).size(), 0u);
    }
}

// A peer's flood of merging names gives a bounded number of lines.
TEST(MergedKeys, ManyLossesGiveFewLines)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < 1000; ++i)
        keys.push_back("k" + StrayBytes(i));
    const std::string payload = "\xA1\x61x" + CborMap(keys);  // {"x": a map of 1000 pairs}
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    Json::Value value;
    std::string error;
    ASSERT_TRUE(CborDecoder(payload.data(), payload.size(), value, error)) << error;
    EXPECT_EQ(value["x"].size(), 1u);
    EXPECT_EQ(log.Count("member /x/k" + kReplacement + kReplacement + kReplacement + ":", mark), 16u);
    EXPECT_EQ(log.Count("983 more members lost", mark), 1u);
}

// Only a value lost because repair made two keys equal is logged; the same key sent again is
// the peer's own repeat.
TEST(MergedKeys, AKeySentAgainIsNoMerge)
{
    const std::string valid = "k" + kReplacement;
    struct Case
    {
        const char* what;
        std::vector<std::string> keys;
        size_t losses;
    };
    const Case cases[] = {
        {"one ill-formed key twice", {"k\xFF", "k\xFF"}, 0},
        {"the valid key twice", {valid, valid}, 0},
        {"two ill-formed keys", {"k\xFF", "k\xFE"}, 1},
        {"two ill-formed keys, each twice", {"k\xFF", "k\xFE", "k\xFF", "k\xFE"}, 1},
        {"the valid key around an ill-formed one", {valid, "k\xFF", valid}, 1},
        {"an ill-formed key around the valid one", {"k\xFF", valid, valid, "k\xFF"}, 1},
        {"three keys made one", {"k\xFF", valid, "k\xFE", valid, "k\xFE"}, 2},
    };
    LogCapture& log = LogCapture::Instance();
    for (const Case& c : cases) {
        for (const bool cbor : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (cbor ? " in CBOR" : " in JSON text"));
            const std::string payload = cbor ? CborMap(c.keys) : JsonMap(c.keys);
            const size_t mark = log.Mark();
            Json::Value value;
            std::string error;
            ASSERT_TRUE((cbor ? CborDecoder : JsonDecoder)(payload.data(), payload.size(), value, error)) << error;
            EXPECT_EQ(MemberNames(value), std::vector<std::string>{valid});
            // The JSON reader keeps no order of members: repair there renames them in byte order.
            if (cbor) {
                EXPECT_EQ(value[valid].asUInt(), c.keys.size() - 1);
            }
            EXPECT_EQ(log.Count("member /k" + kReplacement + ":", mark), c.losses);
        }
    }
}

// K keys that repair makes one name, then K repeats of that name as a valid key: the check for
// merged names takes each key once, not once per name repaired before it. K = 100,000 took
// 20 s and more of CPU when it did, and takes some 0.1 s (1.6 s for the JSON text under
// ThreadSanitizer) now: the bound leaves room for the sanitizers.
TEST(MergedKeys, RepeatsOfARepairedNameCostTheirNumber)
{
    const size_t kKeys = 100000;
    std::vector<std::string> keys;
    for (size_t i = 0; i < kKeys; ++i)
        keys.push_back(StrayBytes(i));
    const std::string valid = kReplacement + kReplacement + kReplacement;
    keys.insert(keys.end(), kKeys, valid);
    struct Case
    {
        const char* what;  // also the name of the recorded time
        bool (*decode)(const char*, size_t, Json::Value&, std::string&);
        std::string payload;
    };
    const Case cases[] = {
        {"zlib_cbor_ms", ZborDecoder, ZlibCompressed(CborMap(keys))},
        {"json_text_ms", JsonDecoder, JsonMap(keys)},
    };
    LogCapture& log = LogCapture::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = log.Mark();
        Json::Value value;
        std::string error;
        const double start = ThreadCpuSeconds();
        ASSERT_TRUE(c.decode(c.payload.data(), c.payload.size(), value, error)) << error;
        const double seconds = ThreadCpuSeconds() - start;
        EXPECT_LT(seconds, 6.0);
        EXPECT_EQ(MemberNames(value), std::vector<std::string>{valid});
        // Each stray-byte key after the first takes the value of the one before, and so does the
        // first valid key: K losses, 16 of them named.
        EXPECT_EQ(log.Count(std::to_string(kKeys - 16) + " more members lost", mark), 1u);
        RecordProperty(c.what, std::to_string(int(seconds * 1000)));
    }
}

// Names as long as a frame allows give lines of a bounded length.
TEST(MergedKeys, LongNamesGiveShortLines)
{
    const std::string big(1 << 20, 'a');
    Json::Value sent(Json::objectValue);
    sent["nid"] = std::string(1 << 20, 'n');
    sent[big][big + "\xFF"] = 1;
    sent[big][big + "\xFE"] = 2;
    const std::string payload = Cbor(sent);
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    Json::Value value;
    std::string error;
    ASSERT_TRUE(CborDecoder(payload.data(), payload.size(), value, error)) << error;
    const std::vector<LogCapture::Entry> lines = log.Since(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].text.size(), 1000u);
    EXPECT_NE(lines[0].text.find("member /aaaa"), std::string::npos) << lines[0].text.substr(0, 100);
}

}
