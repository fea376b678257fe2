/*
 * Runs payloads through the CBOR, zlib-wrapped CBOR and JSON converters and compares the values as
 * JSON text. A failed parse must give null and exactly one log line, and a format byte must pick
 * the right shared converter. The tests that look at the log read it through one writer, which
 * keeps its lines from test to test, so each of them empties it first.
 */
#include "Core/Logging.h"
#include "JSON/BaseConverter.h"
#include "JSON/CborConverter.h"
#include "JSON/JsonConverter.h"
#include "JSON/ValueText.h"
#include "JSON/ZborConverter.h"
#include "ZlibCompressed.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects every line logged in category 0.
class CaptureWriter : public corvanti::Core::Logging::Writer
{
public:
    static CaptureWriter& Get()
    {
        // The writer is registered once, on first use, and is not deleted, so the pointer given to
        // the logger stays valid.
        static CaptureWriter* writer = [] {
            auto* w = new CaptureWriter;
            corvanti::Core::Logging::SetLevel(5, 0);
            corvanti::Core::Logging::AddWriter(w, 0);
            return w;
        }();
        return *writer;
    }

    void VLog(int level, const char*, const char* format, va_list args) override
    {
        // A line longer than 4095 characters is cut here. Formatting needs no lock, since text
        // belongs to the calling thread.
        char text[4096];
        std::vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::to_string(level) + " " + text);
    }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> lines;
        // Swapping under the lock leaves m_lines empty, so no line is returned twice.
        lines.swap(m_lines);
        return lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST(Converters, ParseEachFormat)
{
    CaptureWriter::Get().Take();
    // The literal is split after \x63 because the c of cmd is a hex digit and would be read as
    // part of the escape.
    const std::string cbor = "\xa1\x63" "cmd" "\x62" "ok";
    const std::string zbor = ZlibCompressed(cbor);
    const std::string json = "{\"cmd\":\"ok\"}";
    EXPECT_EQ(corvanti::JSON::AnyValueText(CborConverter::Instance().parse(cbor.data(), cbor.size())), json);
    EXPECT_EQ(corvanti::JSON::AnyValueText(ZborConverter::Instance().parse(zbor.data(), zbor.size())), json);
    EXPECT_EQ(corvanti::JSON::AnyValueText(JsonConverter::Instance().parse(json.data(), json.size())), json);
    EXPECT_TRUE(CaptureWriter::Get().Take().empty());
}

TEST(Converters, FailuresGiveANullValueAndOneErrorLine)
{
    CaptureWriter::Get().Take();
    const struct
    {
        const BaseConverter& converter;
        std::string data;
        std::string line;
    } cases[] = {
        {CborConverter::Instance(), "", "1 CborDecoder failed: incomplete data"},
        {CborConverter::Instance(), "\x01\x02", "1 CborDecoder failed: extra bytes after data"},
        {ZborConverter::Instance(), "", "1 ZborDecoder failed: "},
        {ZborConverter::Instance(), "xx", "1 ZborDecoder failed: incorrect header check"},
        {JsonConverter::Instance(), "", "1 JsonDecoder failed: JSON parsing error"},
        {JsonConverter::Instance(), std::string(50000, '['), "1 JsonDecoder failed: JSON parsing error"},
    };
    for (const auto& c : cases) {
        const Json::Value value = c.converter.parse(c.data.data(), c.data.size());
        EXPECT_TRUE(value.isNull());
        // Comparing the whole vector also catches a second line. The leading 1 is the level that
        // VLog puts before the text.
        EXPECT_EQ(CaptureWriter::Get().Take(), std::vector<std::string>{c.line});
    }
}

TEST(Converters, PickedByTheFormatByte)
{
    EXPECT_EQ(&BaseConverter::ForFormat(3), &CborConverter::Instance());
    EXPECT_EQ(&BaseConverter::ForFormat(4), &ZborConverter::Instance());
    // 0x7B is the character {, so even a format byte that looks like the start of JSON text gets
    // no special case.
    for (int format : {0, 1, 2, 5, 0x7B, 255})
        EXPECT_EQ(&BaseConverter::ForFormat(static_cast<uint8_t>(format)), &JsonConverter::Instance());
}

TEST(Converters, ServeManyThreadsAtOnce)
{
    const std::string cbor = "\x83\x01\x02\x03";
    std::vector<std::thread> threads;
    // Each thread counts in its own element of a vector that is not resized, so no lock is needed.
    // The counts are read after the joins.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const Json::Value value = BaseConverter::ForFormat(3).parse(cbor.data(), cbor.size());
                if (value.isArray() && value.size() == 3)
                    ++good[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : good)
        EXPECT_EQ(count, 2000);
}

}
