/*
 * Converts node descriptions and responses with short member names into trees with long ones, and
 * compares the results as compact text. Each table row is one conversion, and since jsoncpp writes
 * members in name order, the expected texts list them in that order whatever the input order.
 * Device rows go through ConvertDevice, which wraps a device in a node and takes it out of the
 * converted list again. Unknown members are dropped, and values of an unsuitable kind are left out
 * without spoiling the rest.
 */
#include "OldFormat.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvanti::control;
using control_test::Compact;

namespace {

// The one device element of a node whose "devs" holds the given device under "d1".
Json::Value ConvertDevice(const std::string& device)
{
    // With {"st":"off"} the input becomes {"nid":"n1","devs":{"d1":{"st":"off"}}}, which is why
    // the device rows expect "id_device":"d1". The checks are EXPECT, since a gtest ASSERT cannot
    // be used in a function that returns a value. Should the list be empty, reading the const tree
    // gives null, and the caller's comparison fails as well.
    const Json::Value tree = OldFormatNodeInfo(JsonFromText("{\"nid\":\"n1\",\"devs\":{\"d1\":" + device + "}}"));
    EXPECT_TRUE(tree["devices"].isArray());
    EXPECT_EQ(tree["devices"].size(), 1u);
    return tree["devices"][0];
}

// A JSON text to convert and the compact text wanted from it; the latter must have its members in
// name order and no spaces.
struct Case
{
    std::string input;
    std::string expected;
};

}

TEST(OldFormatResponse, ProducesExactlyTheExpectedMembers)
{
    // Values keep their kind: the tag 5 stays a number, and an "err" that is an object is copied
    // whole. An error text is not looked up in a table, so unfamiliar ones pass through. Members
    // that are absent are not made up, and a response that is not an object gives an empty object.
    const std::vector<Case> cases = {
        {"{\"cmd\":\"invite_add\",\"tag\":\"t1\",\"err\":\"OK\",\"invid\":\"i9\"}",
         "{\"command\":\"invite_add\",\"error\":\"OK\",\"id_invite\":\"i9\",\"tag\":\"t1\"}"},
        {"{\"cmd\":\"connect_remote_dev\",\"tag\":5,\"err\":\"NO_NODE\",\"cid\":\"c1\",\"nid\":\"n2\",\"extra\":1}",
         "{\"command\":\"connect_remote_dev\",\"error\":\"NO_NODE\",\"id_comp\":\"n2\",\"id_connection\":\"c1\",\"tag\":5}"},
        {"{\"err\":{\"x\":[1]}}", "{\"error\":{\"x\":[1]}}"},
        {"{}", "{}"},
        {"null", "{}"},
        {"[\"cmd\",\"tag\"]", "{}"},
        {"\"cmd\"", "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compact(OldFormatResponse(JsonFromText(c.input))), c.expected) << c.input;
}

TEST(OldFormatNodeInfo, TopLevel)
{
    // The "devices" list is there even when nothing could be converted, so a reader can walk it
    // without a check. "eip" follows the boolean rule: true and "true" give "confirmed", false and
    // "yes" give "none", and without "eip" there is no "external_ip". An unknown status such as
    // "busy" is dropped, not passed on.
    const std::vector<Case> cases = {
        {"{\"nid\":\"n1\",\"name\":\"Box\",\"st\":\"onl\",\"eip\":true,\"email\":\"a@b.c\"}",
         "{\"comp_name\":\"Box\",\"devices\":[],\"email\":\"a@b.c\",\"external_ip\":\"confirmed\",\"id_comp\":\"n1\",\"status\":\"online\"}"},
        {"{\"nid\":\"n1\",\"st\":\"off\",\"eip\":false}", "{\"devices\":[],\"external_ip\":\"none\",\"id_comp\":\"n1\",\"status\":\"offline\"}"},
        {"{\"st\":\"del\",\"eip\":\"true\"}", "{\"devices\":[],\"external_ip\":\"confirmed\",\"status\":\"deleted\"}"},
        {"{\"st\":\"busy\",\"eip\":\"yes\"}", "{\"devices\":[],\"external_ip\":\"none\"}"},
        {"{}", "{\"devices\":[]}"},
        // Of another kind than an object: nothing to convert.
        {"null", "{\"devices\":[]}"},
        {"[1,2]", "{\"devices\":[]}"},
        {"\"nid\"", "{\"devices\":[]}"},
        // "devs" of another kind reads as missing.
        {"{\"devs\":[{\"st\":\"onl\"}]}", "{\"devices\":[]}"},
        {"{\"devs\":\"d1\"}", "{\"devices\":[]}"},
        {"{\"devs\":{}}", "{\"devices\":[]}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compact(OldFormatNodeInfo(JsonFromText(c.input))), c.expected) << c.input;
}

TEST(OldFormatNodeInfo, DevicesKeepTheMemberOrderAndTheirNames)
{
    // The device id comes from the member name, so "COM/1" is listed with its id though its value
    // is a mere number.
    const Json::Value tree = OldFormatNodeInfo(JsonFromText("{\"devs\":{\"b\":{},\"a\":{},\"COM/1\":5}}"));
    ASSERT_EQ(tree["devices"].size(), 3u);
    // jsoncpp keeps members in name order.
    EXPECT_EQ(Compact(tree["devices"]), "[{\"id_device\":\"COM/1\"},{\"id_device\":\"a\"},{\"id_device\":\"b\"}]");
}

TEST(OldFormatNodeInfo, DeviceStatusAndAccess)
{
    // Access comes from "st" alone: "lok" denies, any other present value allows, even the unknown
    // "odd", and without "st" there is no access member. A locked device still counts as online.
    // The "shared" status needs both a connection id and the connection status "shared": with
    // "st":"off" and "cid":"c1" it replaces "offline", without the "cid" the device stays
    // "offline". The access is not touched by this.
    const std::vector<Case> cases = {
        {"{\"st\":\"lok\"}", "{\"access\":\"deny\",\"id_device\":\"d1\",\"status\":\"online\"}"},
        {"{\"st\":\"off\"}", "{\"access\":\"allow\",\"id_device\":\"d1\",\"status\":\"offline\"}"},
        {"{\"st\":\"onl\"}", "{\"access\":\"allow\",\"id_device\":\"d1\",\"status\":\"online\"}"},
        {"{\"st\":\"del\"}", "{\"access\":\"allow\",\"id_device\":\"d1\",\"status\":\"offline\"}"},
        {"{\"st\":\"odd\"}", "{\"access\":\"allow\",\"id_device\":\"d1\"}"},
        {"{}", "{\"id_device\":\"d1\"}"},
        {"\"lok\"", "{\"id_device\":\"d1\"}"},
        // An established connection shows the device as shared, whatever its own state.
        {"{\"st\":\"off\",\"conn\":{\"cid\":\"c1\",\"st\":\"shared\"}}",
         "{\"access\":\"allow\",\"connect_info\":{\"id_connection\":\"c1\",\"status\":\"done\"},\"id_device\":\"d1\",\"status\":\"shared\"}"},
        {"{\"st\":\"off\",\"conn\":{\"st\":\"shared\"}}",
         "{\"access\":\"allow\",\"connect_info\":{\"status\":\"done\"},\"id_device\":\"d1\",\"status\":\"offline\"}"},
        {"{\"st\":\"onl\",\"conn\":{\"cid\":\"c1\",\"st\":\"sharing\"}}",
         "{\"access\":\"allow\",\"connect_info\":{\"id_connection\":\"c1\",\"status\":\"sharing\"},\"id_device\":\"d1\",\"status\":\"online\"}"},
        {"{\"conn\":{\"cid\":\"c1\",\"st\":\"shared\"}}",
         "{\"connect_info\":{\"id_connection\":\"c1\",\"status\":\"done\"},\"id_device\":\"d1\",\"status\":\"shared\"}"},
        {"{\"st\":\"onl\",\"conn\":{\"cid\":\"c1\",\"st\":[\"shared\"]}}",
         "{\"access\":\"allow\",\"connect_info\":{\"id_connection\":\"c1\"},\"id_device\":\"d1\",\"status\":\"online\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compact(ConvertDevice(c.input)), c.expected) << c.input;
}

TEST(OldFormatNodeInfo, DeviceInfo)
{
    // The members of "info" move up into the device itself, with "nick" becoming "description".
    // "com" turns into an object of its own that keeps "original_name" and drops "x". An empty
    // "com" object still gives an empty "com_info", while a "com" of another kind gives none. An
    // unknown kind such as "bt" is left out.
    const std::vector<Case> cases = {
        {"{\"info\":{\"name\":\"Stick\",\"nick\":\"mine\",\"kind\":\"usb\"}}",
         "{\"description\":\"mine\",\"id_device\":\"d1\",\"kind\":\"usbdevice\",\"name\":\"Stick\"}"},
        {"{\"info\":{\"kind\":\"ser\",\"com\":{\"original_name\":\"ttyS0\",\"x\":1}}}",
         "{\"com_info\":{\"original_name\":\"ttyS0\"},\"id_device\":\"d1\",\"kind\":\"comport\"}"},
        {"{\"info\":{\"kind\":\"bt\"}}", "{\"id_device\":\"d1\"}"},
        {"{\"info\":{\"com\":{}}}", "{\"com_info\":{},\"id_device\":\"d1\"}"},
        {"{\"info\":{\"com\":\"ttyS0\",\"usb\":[1]}}", "{\"id_device\":\"d1\"}"},
        {"{\"info\":\"Stick\"}", "{\"id_device\":\"d1\"}"},
        {"{\"info\":[{\"name\":\"Stick\"}]}", "{\"id_device\":\"d1\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compact(ConvertDevice(c.input)), c.expected) << c.input;
}

TEST(OldFormatNodeInfo, UsbInfo)
{
    // "cls" is used just when it is an array of exactly three elements, read by position:
    // [255,1,2] gives class 255, sub_class 1 and protocol 2. With two or four elements none of
    // them is taken. A whole number written as 8.0 counts as the integer 8, but 6.5 does not, and
    // 4294967296 is left out as too big for 32 bits. The other members are copied as they are, so
    // a numeric "vid" stays a number.
    const std::vector<Case> cases = {
        {"{\"cls\":[255,1,2],\"vid\":\"0781\",\"pid\":\"5567\",\"rev\":\"0100\",\"loc\":\"1-2\"}",
         "{\"class\":255,\"id_product\":\"5567\",\"id_revision\":\"0100\",\"id_vendor\":\"0781\",\"protocol\":2,\"sub_class\":1,\"usb_port\":\"1-2\"}"},
        {"{\"cls\":[8,6]}", "{}"},
        {"{\"cls\":[8,6,80,0]}", "{}"},
        {"{\"cls\":[]}", "{}"},
        {"{\"cls\":\"8,6,80\"}", "{}"},
        {"{\"cls\":{\"0\":8,\"1\":6,\"2\":80}}", "{}"},
        // Elements that are not integers are left out, each on its own.
        {"{\"cls\":[\"8\",6,null]}", "{\"sub_class\":6}"},
        {"{\"cls\":[8.0,6.5,true]}", "{\"class\":8}"},
        {"{\"cls\":[8,4294967296,-1]}", "{\"class\":8,\"protocol\":-1}"},
        {"{\"vid\":1234}", "{\"id_vendor\":1234}"},
    };
    for (const Case& c : cases) {
        const Json::Value device = ConvertDevice("{\"info\":{\"usb\":" + c.input + "}}");
        // An absent "usb_info" would read as null, not as {}, so the rows expecting {} also prove
        // that the object is written.
        EXPECT_EQ(Compact(device["usb_info"]), c.expected) << c.input;
    }
}

TEST(OldFormatNodeInfo, Connection)
{
    // One "link" value decides two members: "udp" gives is_udp "true" and an empty id_redirector,
    // "redirector" gives "false" and "1", and "tcp" gives "false" and empty. "restore" follows the
    // boolean rule but is written as text, so 0 and "yes" both become "false". The status is
    // translated as well, for instance "deleted" to "aborted".
    const std::vector<Case> cases = {
        {"{\"cid\":\"c1\",\"nid_server\":\"s\",\"nid_client\":\"c\",\"email_client\":\"e@x\",\"restore\":true,\"zip\":\"lz4\",\"st\":\"connecting\",\"link\":\"udp\"}",
         "{\"compress\":\"lz4\",\"email_client\":\"e@x\",\"id_comp_client\":\"c\",\"id_comp_server\":\"s\",\"id_connection\":\"c1\",\"id_redirector\":\"\",\"is_udp\":\"true\",\"reconnect\":\"true\",\"status\":\"connecting\"}"},
        {"{\"link\":\"redirector\",\"restore\":0,\"zip\":\"zlib\",\"st\":\"deleted\"}",
         "{\"compress\":\"zlib\",\"id_redirector\":\"1\",\"is_udp\":\"false\",\"reconnect\":\"false\",\"status\":\"aborted\"}"},
        {"{\"link\":\"tcp\",\"restore\":\"true\",\"zip\":\"no\",\"st\":\"disconnecting\"}",
         "{\"compress\":\"no\",\"id_redirector\":\"\",\"is_udp\":\"false\",\"reconnect\":\"true\",\"status\":\"disconnecting\"}"},
        // No "link": neither member; unknown compression and status are left out.
        {"{\"zip\":\"bestspeed\",\"st\":\"waiting\",\"restore\":\"yes\"}", "{\"reconnect\":\"false\"}"},
        {"{\"st\":\"sharing\"}", "{\"status\":\"sharing\"}"},
        {"{\"st\":\"shared\"}", "{\"status\":\"done\"}"},
    };
    for (const Case& c : cases) {
        const Json::Value device = ConvertDevice("{\"conn\":" + c.input + "}");
        EXPECT_EQ(Compact(device["connect_info"]), c.expected) << c.input;
    }
    // A connection of another kind is no connection.
    for (const std::string conn : {"\"c1\"", "[{\"cid\":\"c1\"}]", "null", "1"})
        EXPECT_FALSE(ConvertDevice("{\"conn\":" + conn + "}").isMember("connect_info")) << conn;
}

TEST(OldFormatNodeInfo, Invites)
{
    // Invites may come as an array or as an object; of an object the values are taken and the
    // names "x" and "y" are lost. An unknown status drops that member but keeps the invite, and
    // "nid" is not carried over. An element that is no object is skipped, leaving no gap in the
    // result.
    const std::vector<Case> cases = {
        {"[{\"invid\":\"i1\",\"to\":\"a@b\",\"st\":\"created\",\"nid\":\"n\"},{\"invid\":\"i2\",\"st\":\"accepted\"}]",
         "[{\"email\":\"a@b\",\"id_invite\":\"i1\",\"status\":\"created\"},{\"id_invite\":\"i2\",\"status\":\"accepted\"}]"},
        {"{\"x\":{\"invid\":\"i1\",\"st\":\"gone\"},\"y\":{\"to\":\"c@d\"}}",
         "[{\"id_invite\":\"i1\"},{\"email\":\"c@d\"}]"},
        {"[]", "[]"},
        {"{}", "[]"},
        // Elements that are not objects cannot be invites.
        {"[\"i1\",{\"invid\":\"i2\"},7,null]", "[{\"id_invite\":\"i2\"}]"},
    };
    for (const Case& c : cases) {
        const Json::Value device = ConvertDevice("{\"invites\":" + c.input + "}");
        EXPECT_EQ(Compact(device["invites"]), c.expected) << c.input;
    }
    // Neither a container nor present: no "invites" member at all, which differs from the empty
    // list that [] and {} give.
    for (const std::string invites : {"\"i1\"", "3", "null"})
        EXPECT_FALSE(ConvertDevice("{\"invites\":" + invites + "}").isMember("invites")) << invites;
    EXPECT_FALSE(ConvertDevice("{}").isMember("invites"));
}

TEST(OldFormatNodeInfo, LeavesTheSourceUnchanged)
{
    // Nested enough for the conversion to go through a device, its connection and an invite.
    const Json::Value node = JsonFromText("{\"nid\":\"n\",\"devs\":{\"d\":{\"st\":\"lok\",\"conn\":{\"cid\":\"c\"},\"invites\":[{\"invid\":\"i\"}]}}}");
    // Copying a jsoncpp value copies the whole tree, so a change anywhere in node would show in
    // the comparison. That includes members added as null, which jsoncpp does when a name is
    // looked up in a tree that is not const.
    const Json::Value copy = node;
    OldFormatNodeInfo(node);
    OldFormatResponse(node);
    EXPECT_EQ(node, copy);
}
