/*
 * Feeds JSON records and events to the model and checks the connections that come out, and beside
 * them the USB class, compression and byte count texts. A device record's "connect_info" creates
 * or updates a connection, files it in the model by id and sets it on the device. Later status
 * events reach it by that id, or name a computer and device when the id is new. Order matters,
 * because an event is judged against the connection the device has at that moment. The display
 * texts are then built from the connection's fields and the computers the model knows.
 */
#include "ModelTestSupport.h"

#include "model/ByteCountText.h"
#include "model/Compression.h"
#include "model/Connection.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/Node.h"
#include "model/UsbDevice.h"

namespace {

// Device "d" (and "e") of the own computer "desk".
class ConnectionTest : public AccountModelTest
{
protected:
    // The base class has to go first, as it supplies the model and the own computer used here.
    // Device "d" can be fetched only after the record has added it.
    void SetUp() override
    {
        AccountModelTest::SetUp();
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online", "devices": [
            {"id_device": "d", "usb_info": {}, "status": "online"}, {"id_device": "e", "usb_info": {}, "status": "online"}]})"));
        device = own->deviceWithId(QStringLiteral("d"));
    }

    DevicePtr device;
};

} // namespace

// Icon and text are chosen separately, so two devices may share one and differ in the other:
// 239/4/7 and 239/4/8 have the same text, but only protocol 7 gets the "wifi" icon. A class given
// as a string is not converted; "8" ends up like a missing class, as "other".
TEST_F(ConnectionTest, UsbClassTable)
{
    struct Case
    {
        const char* usbInfo;
        const char* image;
        const char* text;
    } const cases[] = {
        {R"({"class": 224, "sub_class": 1, "protocol": 1})", "bluetooth", "Wireless adapter"},
        {R"({"class": 8})", "server", "Storage"},
        {R"({"class": 239, "sub_class": 4, "protocol": 8})", "other", "usb-other-text"},
        {R"({"class": 239, "sub_class": 4, "protocol": 7})", "wifi", "usb-other-text"},
        {R"({"class": 224, "sub_class": 2, "protocol": 3})", "wifi", "Wireless adapter"},
        {R"({"class": 3, "protocol": 2})", "keyboard", "usb-hid-mouse-text"},
        {R"({"class": 259})", "keyboard", "usb-hid-text"}, // cut to its low 8 bits: 3
        {R"({})", "other", "usb-other-text"},
        {R"({"class": "8"})", "other", "usb-other-text"},
    };
    for (const Case& c : cases) {
        // The device has no computer here: the class lookup needs only the "usb_info" of the
        // record.
        UsbDevice usb(QStringLiteral("u"), nullptr);
        usb.updateFromJson(QJsonObject{{"usb_info", JsonObjectFromText(c.usbInfo)}});
        EXPECT_EQ(usb.imageName(), QLatin1String(c.image)) << c.usbInfo;
        EXPECT_EQ(usb.makeDescriptionText(), QLatin1String(c.text)) << c.usbInfo;
    }
}

TEST_F(ConnectionTest, CompressionValues)
{
    // The checks compare pointers, so the parser must hand out the same shared objects as
    // bestSpeed(), bestSize() and none(), not equal copies. Case counts: "LZ4" is unknown and
    // gives null, as does a null string.
    EXPECT_EQ(Compression::compressionFromString(QStringLiteral("lz4")), Compression::bestSpeed());
    EXPECT_EQ(Compression::compressionFromString(QStringLiteral("LZ4")), nullptr);
    EXPECT_EQ(Compression::compressionFromString(QStringLiteral("zlib")), Compression::bestSize());
    EXPECT_EQ(Compression::compressionFromString(QStringLiteral("no")), Compression::none());
    EXPECT_EQ(Compression::compressionFromString(QString()), nullptr);
    EXPECT_EQ(Compression::none()->jsonValue(), JsonObjectFromText(R"({"compress": "no"})"));
    // Tags run from 1 to 3 and both ends are tested below, with 0 and 4 giving null. The string of
    // a compression must parse back to the same object.
    for (qint64 tag : {1, 2, 3}) {
        const Compression* compression = Compression::compressionFromInteger(tag);
        ASSERT_NE(compression, nullptr);
        EXPECT_EQ(compression->tag(), tag);
        EXPECT_EQ(Compression::compressionFromString(compression->stringValue()), compression);
    }
    EXPECT_EQ(Compression::compressionFromInteger(0), nullptr);
    EXPECT_EQ(Compression::compressionFromInteger(4), nullptr);
    QJsonObject parameters{{"reconnect", true}};
    // updateJson adds its member to the object and leaves the others, here "reconnect", in place.
    // The word written is "bestsize", although "zlib" is what was parsed into the same compression
    // above.
    Compression::bestSize()->updateJson(parameters);
    EXPECT_EQ(parameters, JsonObjectFromText(R"({"reconnect": true, "compress": "bestsize"})"));
}

TEST_F(ConnectionTest, ConnectInfoFilesTheConnectionAndMakesTheClientComputer)
{
    // The record mixes forms the parser has to accept: "is_udp" is the string "true" and not a
    // JSON boolean, and the empty "id_redirector" must come out as a null string.
    device->updateFromJson(JsonObjectFromText(R"({"id_device": "d", "usb_info": {}, "status": "shared", "connect_info":
        {"id_connection": "12", "id_comp_client": "40", "is_udp": "true", "compress": "zlib", "status": "sharing",
         "id_redirector": "", "email_client": "me@x"}})"));
    const ConnectionPtr connection = device->connection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(model.connectionWithId(QStringLiteral("12")), connection);
    EXPECT_EQ(connection->device(), device.get());
    EXPECT_TRUE(connection->udp());
    EXPECT_EQ(connection->compression(), Compression::bestSize());
    EXPECT_TRUE(connection->redirectorId().isNull());
    // Computer "40" was not in the records so far. The connection's client id alone makes the
    // model create it, without a name, so that the connection has a node to point to.
    const NodePtr client = model.findNodeWithId(QStringLiteral("40"));
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->name().isNull());
    EXPECT_EQ(connection->node(), client.get());
    // The client has no name and the address is the account's own, so neither can be shown and the
    // general wording is used. The "[U]" in front comes from the UDP flag.
    EXPECT_EQ(connection->connectedTo(), QStringLiteral("[U] used by another computer"));
    // In this form a missing client name is replaced by the id in parentheses, and the empty
    // quotes stand for the device without a description.
    EXPECT_EQ(connection->description(), QStringLiteral("Conn #12 @ '' <d @ #2> <- me@x/(#40) .U."));

    // A record without "connect_info" drops the device's connection; the table keeps it.
    device->updateFromJson(JsonObjectFromText(R"({"id_device": "d", "usb_info": {}, "status": "online"})"));
    EXPECT_EQ(device->connection(), nullptr);
    EXPECT_EQ(model.connectionWithId(QStringLiteral("12")), connection);
}

TEST_F(ConnectionTest, StatusEventsFollowTheDevicesConnection)
{
    device->updateFromJson(JsonObjectFromText(R"({"id_device": "d", "usb_info": {}, "status": "shared",
                                    "connect_info": {"id_connection": "12", "status": "sharing"}})"));
    const ConnectionPtr twelve = device->connection();

    // Connection 13 is new and its event names device "d", but with status "sharing" it doesn't
    // displace the current connection 12. Compare the "connecting" event further down, which does.
    Device::updateConnectionFromConnectionStatus(
        model, JsonObjectFromText(R"({"id_connection": "13", "id_comp": "2", "id_device": "d", "status": "sharing"})"));
    EXPECT_EQ(device->connection(), twelve);

    // No computer or device is named here; the id 12 is enough, as the connection is already
    // filed. Absent statistics read as 0.0.
    Device::updateConnectionFromConnectionStatus(
        model, JsonObjectFromText(R"({"id_connection": "12", "status": "sharing", "reconnect": true, "stats": {"kbytes_in": 1.5}})"));
    EXPECT_TRUE(twelve->reconnect());
    EXPECT_EQ(twelve->kbytesIn(), 1.5);
    EXPECT_EQ(twelve->kbytesOut(), 0.0);

    Device::updateConnectionFromConnectionStatus(
        model, JsonObjectFromText(R"({"id_connection": "13", "id_comp": "2", "id_device": "d", "status": "connecting"})"));
    ASSERT_NE(device->connection(), nullptr);
    EXPECT_EQ(device->connection()->connId(), QStringLiteral("13"));
    EXPECT_EQ(device->connection()->status(), QStringLiteral("connecting"));
    // Connection 12 must have left the model's table when 13 took its place, even though this test
    // still holds it through its own pointer.
    QStringList ids;
    for (const ConnectionPtr& connection : model.connections())
        ids.append(connection->connId());
    EXPECT_EQ(ids, QStringList({"13"}));
}

TEST_F(ConnectionTest, StatusEventsThatNameAnotherDeviceOrNoneAreLoggedAndIgnored)
{
    device->updateFromJson(JsonObjectFromText(R"({"id_device": "d", "usb_info": {}, "status": "shared",
                                    "connect_info": {"id_connection": "12", "status": "sharing"}})"));
    // Capturing has to start before the events are sent, or their messages would be missed.
    LogLines lines;
    Device::updateConnectionFromConnectionStatus(model, JsonObjectFromText(R"({"id_connection": "12", "id_device": "e", "status": "done"})"));
    // The event named "e" while connection 12 belongs to "d", so its "done" must not get through.
    EXPECT_EQ(device->connection()->status(), QStringLiteral("sharing"));
    EXPECT_NE(lines.text().find("error Device or Node field does not match the connection #12. Expected device: '' <d @ #2>, "
                                "got: device='e', node=''"),
              std::string::npos)
        << lines.text();

    // An unknown id with no device or computer leaves nothing to search by. The expected text
    // stops at the bracket because the list of known connections follows it.
    Device::updateConnectionFromConnectionStatus(model, JsonObjectFromText(R"({"id_connection": "77", "status": "done"})"));
    EXPECT_NE(lines.text().find("error Can't find device for connection #77. device='', node='', known connections are ("),
              std::string::npos)
        << lines.text();
}

TEST_F(ConnectionTest, TrafficText)
{
    const ConnectionPtr connection = model.connectionWithId(QStringLiteral("5"));
    // The numbers are kilobytes, so fractions matter: 0.5 is shown as 512 bytes, and 3 * 1024 +
    // 512 = 3584 as 3.5 MB.
    const auto stats = [&](double in, double out) {
        Connection::updateConnectionFromConnectionStatus(
            &model, connection,
            QJsonObject{{"id_connection", "5"}, {"stats", QJsonObject{{"kbytes_in", in}, {"kbytes_out", out}}}});
    };
    // The switches are one instance for the whole process, so the test sets the value it needs and
    // doesn't count on a default.
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), true);
    stats(0, 0);
    EXPECT_TRUE(connection->traffic().isNull());
    stats(1.5, 0);
    EXPECT_EQ(connection->traffic(), QStringLiteral("{in 2 KB, out 0 bytes}"));
    stats(0.5, 3 * 1024 + 512);
    EXPECT_EQ(connection->traffic(), QStringLiteral("{in 512 bytes, out 3.5 MB}"));
    // 1e300 kilobytes are far beyond a 64-bit byte count. Only the first 14 characters are
    // compared, which covers the incoming part and leaves the text for the huge number open.
    stats(5.0 * 1024 * 1024, 1e300);
    EXPECT_EQ(connection->traffic().left(14), QStringLiteral("{in 5.00 GB, o"));

    // The counter starts after the statistics, so it sees the switch alone. The summary must name
    // "traffic" once and no other key; the text then disappears although no new statistics came
    // in.
    KeyCounter counter(*connection);
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), false);
    EXPECT_EQ(counter.summary(), QStringLiteral("traffic=1"));
    EXPECT_TRUE(connection->traffic().isNull());
}

// Client "1" is this computer, and its address is not shown. Otherwise the name is used if known,
// and the address only if it isn't the account's own "me@x"; with neither, "another computer"
// remains. No record gives computer "41" a name.
TEST_F(ConnectionTest, ConnectedToTexts)
{
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "40", "comp_name": "lab", "status": "online"})"));
    // A name that looks like a placeholder. If the texts were filled in one after the other, a
    // later step could replace this name by the address.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "42", "comp_name": "{email}", "status": "online"})"));
    struct Case
    {
        const char* client;
        const char* email;
        const char* text;
    } const cases[] = {
        // Names and addresses of other accounts are isolated from the words around them.
        {"1", "other@x", "connected to this computer"},
        {"40", "other@x", "used by \u2068lab\u2069 of \u2068other@x\u2069"},
        {"41", "other@x", "used by \u2068other@x\u2069"},
        {"40", "me@x", "used by \u2068lab\u2069"},
        {"40", nullptr, "used by \u2068lab\u2069"},
        {"41", "me@x", "used by another computer"},
        // Each word taken as it stands, whichever placeholder it holds.
        {"42", "x{node}@evil.example", "used by \u2068{email}\u2069 of \u2068x{node}@evil.example\u2069"},
        {"40", "{email}{node}@x", "used by \u2068lab\u2069 of \u2068{email}{node}@x\u2069"},
    };
    for (const Case& c : cases) {
        // A redirector id gives the "[R]" in front. The device is null in the call below, so the
        // text has to come from the client and the address alone.
        QJsonObject info{{"id_connection", "5"}, {"id_comp_client", c.client}, {"id_redirector", "9"}};
        if (c.email)
            info.insert(QStringLiteral("email_client"), QLatin1String(c.email));
        const ConnectionPtr connection = Connection::updateConnectionFromConnectInfo(&model, nullptr, info);
        EXPECT_EQ(connection->connectedTo(), QStringLiteral("[R] ") + QString::fromUtf8(c.text)) << c.client << " " << c.email;
    }
}

// Kilobytes have no decimals, megabytes one, larger units two. The unit changes at exact powers of
// 1024, so 1024 * 1023 is still "1023 KB", and a negative count keeps its sign.
TEST(ByteCountTextTest, AdaptivePrecisionByUnit)
{
    struct Case
    {
        // Large values start from a qint64 so that the product is computed in 64 bits. Multiplying
        // by 13 before dividing by 4 keeps 3.25 GB exact.
        qint64 bytes;
        const char* text;
    } const cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"}, // kilobytes without decimals
        {1024 * 1023, "1023 KB"},
        {1024 * 1024, "1.0 MB"},
        {1024 * 1024 * 3 / 2, "1.5 MB"},
        {qint64(1024) * 1024 * 1024, "1.00 GB"},
        {qint64(1024) * 1024 * 1024 * 13 / 4, "3.25 GB"},
        {qint64(1024) * 1024 * 1024 * 1024 * 2, "2.00 TB"},
        {qint64(1) << 62, "4.00 EB"},
        {-2048, "-2 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(byteCountText(c.bytes), QLatin1String(c.text)) << c.bytes;
}
