/*
 * Feeds small JSON texts through a RootMapper and checks the destination it builds, mostly by
 * comparing its compact text so that a stray or missing member shows. Most tests go through
 * MapOne, which runs a callback on a fresh mapper and hands back the root. Child mappers and array
 * items are separate objects, yet what they write must turn up in that same root. Two rules recur:
 * a source that is missing or of an unsuitable kind is skipped without failing, and the source
 * itself stays as it was.
 */
#include "Mapper.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvanti::control;
using control_test::Compact;

namespace {

// Maps {"from": <source>} with op into an empty destination and returns the destination.
template <typename Op>
Json::Value MapOne(const Json::Value& source, Op op)
{
    // The callbacks take a Mapper&, so they see the root mapper just as they would see a child.
    RootMapper mapper(source);
    op(mapper);
    return mapper.root();
}

}

TEST(Mapper, CopyTakesTheValueUnchanged)
{
    // One value of each JSON kind, with null among them: a member that is present but null is
    // still copied, unlike a missing one.
    const std::vector<std::string> values = {"\"text\"", "5", "-1", "0.5", "true", "null", "[1,\"a\"]", "{\"x\":{}}"};
    for (const std::string& value : values) {
        const Json::Value source = JsonFromText("{\"from\":" + value + "}");
        const Json::Value out = MapOne(source, [](Mapper& m) { m.copy("to", "from"); });
        // The expected side is parsed and written again too, so both sides get the same number and
        // spacing format.
        EXPECT_EQ(Compact(out), "{\"to\":" + Compact(JsonFromText(value)) + "}") << value;
    }
}

TEST(Mapper, MissingSourceOrSourceOfAnotherKindWritesNothing)
{
    // Two objects without "from", then null, an array and scalars. jsoncpp's own lookup by name
    // fails on an array or a scalar, so the mapper has to look at the kind first. The texts that
    // merely contain the word "from" must not count as having the member.
    const std::vector<std::string> sources = {"{}", "{\"other\":1}", "null", "[\"from\"]", "\"from\"", "7", "true"};
    for (const std::string& text : sources) {
        const Json::Value out = MapOne(JsonFromText(text), [](Mapper& m) {
            m.copy("a", "from");
            m.copy("b", "from", ValueTable{{"x", "y"}});
            m.copy_bool("c", "from", new_bools);
            m.copy_equal("d", "from", "x", old_bools);
            // The child comes back empty, and the comparison below also shows that its init value
            // was not written under "e".
            EXPECT_FALSE(m.map_opt_child("e", "from", Json::Value(Json::objectValue)));
        });
        EXPECT_EQ(Compact(out), "{}") << text;
    }
}

TEST(Mapper, CopyThroughTable)
{
    // Keys are matched as text, so the number 1 finds "1" and the boolean true finds "true". The
    // match is exact in case, and a value without an entry writes no member at all rather than
    // passing through.
    const ValueTable table = {{"onl", "online"}, {"1", "one"}, {"true", "yes"}};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"onl\"", "{\"to\":\"online\"}"},
        {"\"ONL\"", "{}"},
        {"\"off\"", "{}"},
        {"1", "{\"to\":\"one\"}"},
        {"true", "{\"to\":\"yes\"}"},
        {"[\"onl\"]", "{}"},
        {"{\"onl\":1}", "{}"},
        {"null", "{}"},
    };
    for (const auto& c : cases) {
        const Json::Value out = MapOne(JsonFromText("{\"from\":" + c.first + "}"), [&](Mapper& m) { m.copy("to", "from", table); });
        EXPECT_EQ(Compact(out), c.second) << c.first;
    }
}

TEST(Mapper, CopyBoolTruthTable)
{
    // The large numbers guard against narrowing: 4294967296 is 2^32, whose low 32 bits are all
    // zero, and 18446744073709551615 does not fit a signed 64-bit integer. Likewise 0.5 would
    // become 0 if it were cut to an integer. Of the texts, just the exact "true" counts, and
    // containers are false even when they hold true.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"1", true}, {"\"true\"", true}, {"-1", true}, {"0.5", true},
        {"4294967296", true}, {"18446744073709551615", true},
        {"false", false}, {"0", false}, {"0.0", false}, {"null", false}, {"\"yes\"", false},
        {"\"TRUE\"", false}, {"\"1\"", false}, {"\"true \"", false}, {"\"\"", false},
        {"[true]", false}, {"{\"a\":true}", false}, {"[]", false},
    };
    for (const auto& c : cases) {
        const Json::Value source = JsonFromText("{\"from\":" + c.first + "}");
        const Json::Value asNew = MapOne(source, [](Mapper& m) { m.copy_bool("to", "from", new_bools); });
        const Json::Value asOld = MapOne(source, [](Mapper& m) { m.copy_bool("to", "from", old_bools); });
        // A "to" that was never written would read as null here, which equals neither boolean, so
        // this also proves that false is written.
        EXPECT_EQ(asNew["to"], Json::Value(c.second)) << c.first;
        EXPECT_EQ(asOld["to"], Json::Value(c.second ? "true" : "false")) << c.first;
        EXPECT_EQ(Mapper::ReadBool(source["from"]), c.second) << c.first;
    }
}

TEST(Mapper, CopyEqualComparesTheTextExactly)
{
    // The first argument is what a mismatch writes, the second what a match writes. A null "from"
    // is present, so it writes the mismatch value, while a missing one writes nothing.
    const JsonBools pair = false_true_pair(Json::Value(""), Json::Value("1"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"udp\"", "1"}, {"\"UDP\"", ""}, {"\"udp \"", ""}, {"\"tcp\"", ""}, {"5", ""}, {"null", ""},
    };
    for (const auto& c : cases) {
        const Json::Value out = MapOne(JsonFromText("{\"from\":" + c.first + "}"), [&](Mapper& m) { m.copy_equal("to", "from", "udp", pair); });
        // jsoncpp tells null from the empty string, so a member that was not written cannot pass
        // for "".
        EXPECT_EQ(out["to"], Json::Value(c.second)) << c.first;
    }
    // A number compares by its text.
    const Json::Value out = MapOne(JsonFromText("{\"from\":5}"), [&](Mapper& m) { m.copy_equal("to", "from", "5", new_bools); });
    EXPECT_EQ(out["to"], Json::Value(true));
}

TEST(Mapper, MapChildAlwaysWritesItsInit)
{
    // In the first three sources the child has no object to read from, so its copy does nothing
    // and the init object stays empty. The last one has "a" to copy, giving {"b":2}.
    const std::vector<std::string> sources = {"{}", "{\"from\":\"text\"}", "{\"from\":[1]}", "{\"from\":{\"a\":2}}"};
    for (const std::string& text : sources) {
        const Json::Value out = MapOne(JsonFromText(text), [](Mapper& m) {
            Mapper child = m.map_child("to", "from", Json::Value(Json::objectValue));
            child.copy("b", "a");
        });
        EXPECT_EQ(Compact(out), text == "{\"from\":{\"a\":2}}" ? "{\"to\":{\"b\":2}}" : "{\"to\":{}}") << text;
    }
}

TEST(Mapper, MapOptChildOnlyForAnObject)
{
    Json::Value out = MapOne(JsonFromText("{\"from\":{\"a\":2}}"), [](Mapper& m) {
        std::optional<Mapper> child = m.map_opt_child("to", "from", Json::Value(Json::objectValue));
        // A failed ASSERT leaves the lambda alone, not the test, but it does keep the next line
        // from using an empty optional.
        ASSERT_TRUE(child);
        child->copy("b", "a");
    });
    EXPECT_EQ(Compact(out), "{\"to\":{\"b\":2}}");

    // An array holding an object is not itself an object, and a present null is not one either.
    for (const std::string text : {"{}", "{\"from\":null}", "{\"from\":\"x\"}", "{\"from\":[{\"a\":2}]}"}) {
        out = MapOne(JsonFromText(text), [](Mapper& m) { EXPECT_FALSE(m.map_opt_child("to", "from", Json::Value(Json::objectValue))); });
        EXPECT_EQ(Compact(out), "{}") << text;
    }
}

TEST(Mapper, AddArrayItemAppendsAnObjectPerItem)
{
    const Json::Value items = JsonFromText("[{\"a\":1},{\"a\":2},{}]");
    const Json::Value out = MapOne(JsonFromText("{}"), [&](Mapper& m) {
        // The source has no "none", but the init array is written all the same and gives the items
        // a place to go. The items come from outside the mapper's own source.
        Mapper list = m.map_child("list", "none", Json::Value(Json::arrayValue));
        for (const Json::Value& item : items)
            list.add_array_item(item).copy("b", "a");
    });
    EXPECT_EQ(Compact(out), "{\"list\":[{\"b\":1},{\"b\":2},{}]}");
}

TEST(Mapper, DestinationOfAnotherKindIsLeftAlone)
{
    const Json::Value source = JsonFromText("{\"a\":1}");
    Json::Value text("keep");
    // The destination is a string, which can take neither members nor items. The calls that return
    // a mapper must still return one that can be chained, and its writes go nowhere.
    Mapper toText(&source, &text);
    toText.copy("b", "a");
    toText.set("c", Json::Value(1));
    toText.map_child("d", "a", Json::Value(Json::objectValue)).copy("e", "a");
    toText.add_array_item(source).copy("f", "a");
    EXPECT_EQ(text, Json::Value("keep"));

    // Without a destination, writes are dropped but reads from the source keep working; a missing
    // name reads as null.
    Mapper nowhere(&source, nullptr);
    nowhere.copy("b", "a");
    nowhere.add_array_item(source).copy("b", "a");
    EXPECT_TRUE(nowhere.has("a"));
    EXPECT_EQ(nowhere.get("a"), Json::Value(1));
    EXPECT_TRUE(nowhere.get("zz").isNull());
}

TEST(Mapper, RootMapperStartsFromAnEmptyObjectAndLeavesTheSource)
{
    const Json::Value source = JsonFromText("{\"a\":{\"b\":1}}");
    RootMapper mapper(source);
    EXPECT_EQ(Compact(mapper.root()), "{}");
    mapper.copy("x", "a");
    // release() comes last, as the mapper is not used after it. The source is compared afterwards
    // to show that "a" was copied out, not moved.
    EXPECT_EQ(Compact(mapper.release()), "{\"x\":{\"b\":1}}");
    EXPECT_EQ(Compact(source), "{\"a\":{\"b\":1}}");
}

TEST(Mapper, BoolPairs)
{
    // The false value is first and the true value second, in the constants as in the arguments of
    // false_true_pair. The old pair holds texts, the new pair real booleans.
    EXPECT_EQ(old_bools.first, Json::Value("false"));
    EXPECT_EQ(old_bools.second, Json::Value("true"));
    EXPECT_EQ(new_bools.first, Json::Value(false));
    EXPECT_EQ(new_bools.second, Json::Value(true));
    const JsonBools pair = false_true_pair(Json::Value("none"), Json::Value("confirmed"));
    EXPECT_EQ(pair.first, Json::Value("none"));
    EXPECT_EQ(pair.second, Json::Value("confirmed"));
}
