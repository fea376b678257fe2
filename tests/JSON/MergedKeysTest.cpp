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
    std::string payload = "\xA1\x61x\xB9\x03\xE8";  // {"x": a map of 1000 pairs}
    for (int i = 0; i < 1000; ++i)
        payload += std::string("\x62k\xFF\x01", 4);
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    Json::Value value;
    std::string error;
    ASSERT_TRUE(CborDecoder(payload.data(), payload.size(), value, error)) << error;
    EXPECT_EQ(value["x"].size(), 1u);
    EXPECT_EQ(log.Count("member /x/k" + kReplacement + ":", mark), 16u);
    EXPECT_EQ(log.Count("983 more members lost", mark), 1u);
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
