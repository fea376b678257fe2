/*
 * Checks a bounded table of names that returns one stable pointer per stored name and null for a
 * name it will not keep. The first tests use small tables of their own, where Find both looks up
 * and inserts and Count shows which calls took a slot. One test then lets several threads compete
 * for too few slots, and the last decodes more names than the shared table may hold to show that
 * refusal does not change the result.
 */
#include "CborTestHelpers.h"

#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"
#include "JSON/CborNameTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CborNameTable, KeepsEachNameOnce)
{
    // The first limit is the number of names, the second the longest length in bytes.
    cbor::NameTable table(8, 10);
    const char* a = table.Find("devid", 5);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "devid");
    // The given length decides, not the terminator, so these five bytes are "devid" again and
    // yield the same pointer.
    EXPECT_EQ(table.Find("devid!", 5), a);
    EXPECT_NE(table.Find("devi", 4), a);
    EXPECT_STREQ(table.Find("devi", 4), "devi");
    EXPECT_STREQ(table.Find("", 0), "");
    // The empty name takes a slot like the other two.
    EXPECT_EQ(table.Count(), 3u);
}

TEST(CborNameTable, IsBoundedInLengthAndCount)
{
    cbor::NameTable table(4, 8);
    EXPECT_EQ(table.Find("123456789", 9), nullptr);
    EXPECT_STREQ(table.Find("12345678", 8), "12345678");
    const char* kept[3];
    for (int i = 0; i < 3; ++i) {
        const std::string name = "n" + std::to_string(i);
        kept[i] = table.Find(name.data(), name.size());
        ASSERT_NE(kept[i], nullptr);
    }
    // "12345678" and n0 to n2 fill the four slots; the refused nine-byte name took none.
    EXPECT_EQ(table.Count(), 4u);
    EXPECT_EQ(table.Find("other", 5), nullptr);
    EXPECT_EQ(table.Count(), 4u);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "n" + std::to_string(i);
        // A full table refuses new names but must still find the old ones at their old addresses.
        EXPECT_EQ(table.Find(name.data(), name.size()), kept[i]);
    }
}

// A stored name ends at its NUL; one that holds a NUL would come back as another name.
TEST(CborNameTable, KeepsNoNameWithANul)
{
    cbor::NameTable table(8, 10);
    EXPECT_EQ(table.Find("a\0b", 3), nullptr);
    EXPECT_EQ(table.Find("a\0", 2), nullptr);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_STREQ(table.Find("a", 1), "a");
}

TEST(CborNameTable, ThreadsAgreeOnEveryName)
{
    cbor::NameTable table(100, 16);
    std::vector<std::string> names;
    // 7919 shares no factor with 1000, so the 300 names are distinct, three times what the table
    // holds.
    for (int i = 0; i < 300; ++i)
        names.push_back("name" + std::to_string(i * 7919 % 1000));
    // Sized before the threads start and written one row per thread, so the results need no lock.
    std::vector<std::vector<const char*>> seen(8, std::vector<const char*>(names.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < names.size(); ++i) {
                    // Each thread starts 37 names further on, so they compete to insert different
                    // names first.
                    const size_t k = (i + t * 37) % names.size();
                    const char* found = table.Find(names[k].data(), names[k].size());
                    // By the last round the table is full and its answers are final; earlier a
                    // name could still be null in one thread and stored in another.
                    if (round == 19)
                        seen[t][k] = found;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(table.Count(), 100u);
    std::set<const char*> distinct;
    for (size_t k = 0; k < names.size(); ++k) {
        // Null must agree as well: a name refused to one thread is refused to the others.
        for (size_t t = 1; t < seen.size(); ++t)
            EXPECT_EQ(seen[t][k], seen[0][k]) << names[k];
        if (seen[0][k]) {
            EXPECT_EQ(seen[0][k], names[k]);
            distinct.insert(seen[0][k]);
        }
    }
    EXPECT_EQ(distinct.size(), 100u);
}

// Names that the shared table no longer takes (too long, or past its limit) decode the same.
TEST(CborNameTable, DecodingIsTheSameWhetherOrNotANameIsKept)
{
    Json::Value object(Json::objectValue);
    for (int i = 0; i < 3000; ++i)
        object["member-" + std::to_string(i)] = Json::UInt(i);
    object[std::string(200, 'x')] = "long";
    std::vector<uint8_t> bytes;
    cbor::encode(object, bytes);
    // The second round meets a table that has already seen these names, so both new and known
    // names are decoded.
    for (int round = 0; round < 2; ++round) {
        Json::Value decoded;
        const char* error = nullptr;
        ASSERT_TRUE(cbor::decode(bytes.data(), bytes.size(), decoded, &error)) << error;
        EXPECT_EQ(decoded, object);
        // The copy must keep its member names readable, including the 200-byte one looked up
        // below.
        Json::Value copy = decoded;
        EXPECT_EQ(codec_test::Describe(copy), codec_test::Describe(object));
        EXPECT_EQ(copy[std::string(200, 'x')].asString(), "long");
    }
    EXPECT_LE(cbor::NameTable::Shared().Count(), 1024u);
}

}
