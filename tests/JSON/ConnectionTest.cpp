/*
 * Drives a connection against a simulated peer and checks framing, message formats, keep-alive,
 * link failures, concurrent sending and the message log. Each test opens the connection through
 * the fixture, lets one side send, and then looks at what the simulator recorded or at the
 * requests, errors and log lines collected on this side. The work is asynchronous, so tests wait
 * for an expected event before they read results, and often call Drain before checking that
 * nothing more came. Log marks and record counts are taken before the action under test, so that
 * earlier entries cannot satisfy a check.
 */
#include "JSON/CborEncoder.h"
#include "JSON/FrameCodec.h"
#include "JSON/MessageDecoders.h"
#include "SimConnection.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>
#include <vector>

using corvanti::JSON::ConnectionLimits;
using corvanti::JSON::FrameCodec;
using corvanti::testing::SimConnectionTest;

namespace {

// Gives the length prefix of a raw frame as a string, ready to be joined with a payload. The
// length counts the format byte and the payload but not these four bytes. The explicit size 4 is
// needed because short lengths contain zero bytes.
std::string Header(uint32_t length)
{
    uint8_t header[4];
    FrameCodec::WriteLength(length, header);
    return std::string(reinterpret_cast<char*>(header), 4);
}

// A message whose CBOR frame is exactly size bytes.
Json::Value MessageWithFrameSize(size_t size)
{
    // The first try is too long, since the padding alone already has size bytes; each pass then
    // corrects by the difference. A frame 34 bytes over loses 34 'p's. CBOR's length field before
    // the padding can change its width as well, so one correction may not be enough and the loop
    // tries again.
    size_t padding = size;
    for (int step = 0; step < 8; ++step) {
        Json::Value message;
        message["cmd"] = "sized";
        message["tag"] = "s-" + std::to_string(size);
        message["pad"] = std::string(padding, 'p');
        std::vector<uint8_t> cbor;
        cbor::encode(message, cbor);
        // Four length bytes and the format byte come before the CBOR.
        const size_t frame = 5 + cbor.size();
        if (frame == size)
            return message;
        if (frame < size)
            padding += size - frame;
        else if (frame - size <= padding)
            padding -= frame - size;
        else
            break;
    }
    // Null tells the caller that no padding gave the exact size; the test checks isObject() before
    // it sends.
    return Json::Value();
}

// Shrinks the unit in which the keep-alive counts its seconds, so that tests finish quickly. With
// 100, an interval of one second passed to Ping lasts 100 ms.
ConnectionLimits ShortKeepAlive(int ms)
{
    ConnectionLimits limits;
    limits.keepAliveSecond = boost::chrono::milliseconds(ms);
    return limits;
}

} // namespace

// Follows one message all the way round: Send writes it as format 3, the simulator records and
// answers it, and the answer reaches the request callback with the same tag.
TEST_F(SimConnectionTest, SendsCborAndHandsTheAnswerToTheLoop)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(connection->Send(Message("get_local_list_dev", "t-1")));

    const Json::Value record = sim.WaitForRequest("get_local_list_dev");
    ASSERT_TRUE(record.isObject());
    EXPECT_EQ(record["format"].asInt(), 3);
    EXPECT_EQ(record["message"]["tag"].asString(), "t-1");

    ASSERT_TRUE(WaitForRequest("get_local_list_dev"));
    const auto received = RequestOf("get_local_list_dev");
    EXPECT_EQ(received.tag, "t-1");
    EXPECT_EQ(received.message["err"].asString(), "OK");
    // Not a reply to a request of the connection's own, so it went to OnRequest, and the
    // message log shows it.
    EXPECT_TRUE(log.WaitFor("Got request from Daemon {t-1} with 'OK'", 2.0));
}

TEST_F(SimConnectionTest, FramesFrom2054BytesGoOutCompressed)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Set("auto_answer", false));
    struct Case
    {
        size_t frameSize;
        int format;
    };
    // The first two cases sit on either side of the threshold, which counts the whole uncompressed
    // frame with its length and format byte. The third is far above it.
    for (const Case& c : { Case{ 2053, 3 }, Case{ 2054, 4 }, Case{ 100000, 4 } }) {
        SCOPED_TRACE(c.frameSize);
        const Json::Value message = MessageWithFrameSize(c.frameSize);
        ASSERT_TRUE(message.isObject());
        ASSERT_TRUE(connection->Send(message));
        Json::Value query;
        // The tag contains the frame size, as in "s-2053", so a query cannot match the record of
        // an earlier case.
        query["tag"] = message["tag"];
        const Json::Value record = sim.WaitFor(query);
        ASSERT_TRUE(record.isObject());
        EXPECT_EQ(record["format"].asInt(), c.format);
        // An uncompressed frame must have exactly the size it was built for. For a compressed one
        // only a smaller size is required, as the exact result is up to zlib.
        if (c.format == 3)
            EXPECT_EQ(record["size"].asUInt(), c.frameSize);
        else
            EXPECT_LT(record["size"].asUInt(), c.frameSize);
        // The simulator decoded it with its own CBOR and zlib.
        EXPECT_EQ(Text(record["message"]), Text(message));
    }
}

TEST_F(SimConnectionTest, ReadsEveryFormatByte)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // 3 CBOR, 4 zlib-compressed CBOR, anything else JSON text.
    for (int format : { 3, 4, 0, 1, 2, 5, 200 }) {
        // A command of its own for each format keeps the wait from being satisfied by an earlier
        // message.
        const std::string cmd = "format_" + std::to_string(format);
        Json::Value message = Message(cmd, "f-" + std::to_string(format));
        message["nested"]["list"].append(1);
        message["nested"]["list"].append("two");
        message["nested"]["flag"] = true;
        ASSERT_TRUE(sim.Send(message, format));
        ASSERT_TRUE(WaitForRequest(cmd)) << format;
        const auto received = RequestOf(cmd);
        EXPECT_EQ(received.tag, "f-" + std::to_string(format));
        EXPECT_EQ(Text(received.message), Text(message)) << format;
    }
}

// A payload that cannot be decoded does not put the stream out of step, because the length prefix
// still tells where the next frame starts. The callback therefore gets a null message with empty
// command and tag, and the link stays usable.
TEST_F(SimConnectionTest, UndecodableFramesGoOnAsNullMessages)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case
    {
        std::string bytes;
        const char* logged;
    };
    // Each header counts the format byte plus the bytes after it: "\x04zip" is 4 long, the format
    // byte and three bytes that are no zlib stream. The format byte selects the decoder whose
    // failure must be logged.
    const Case cases[] = {
        { Header(1) + "\x03", "CborDecoder failed" },                          // format byte only
        { Header(5) + std::string("\x03\xde\xad\xbe\xef", 5), "CborDecoder failed" },
        { Header(4) + std::string("\x04zip", 4), "ZborDecoder failed" },
        { Header(6) + std::string("\x01{oops", 6), "JsonDecoder failed" },
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const size_t mark = log.Mark();
        ASSERT_TRUE(sim.SendRaw(c.bytes));
        // The collected requests are not cleared between cases, so the count to wait for grows by
        // one each time and back() is the newest.
        ++expected;
        ASSERT_TRUE(requests.WaitForCount(expected));
        const auto received = requests.Items().back();
        EXPECT_EQ(received.cmd, "");
        EXPECT_EQ(received.tag, "");
        EXPECT_TRUE(received.message.isNull());
        EXPECT_TRUE(log.Contains(c.logged, mark));
        EXPECT_TRUE(log.Contains("Tag is empty", mark));
    }
    // The link is still up.
    ASSERT_TRUE(sim.Send(Message("after_garbage", "g-1")));
    EXPECT_TRUE(WaitForRequest("after_garbage"));
    Drain();
    EXPECT_EQ(errors.Size(), 0u);
}

TEST_F(SimConnectionTest, PingsFromThePeerAreEchoedUntilWeFirstPing)
{
    ASSERT_NO_FATAL_FAILURE(Open(ShortKeepAlive(100)));
    // Both sides echo before their own first ping; the simulator holds back here, or the two
    // would echo each other's echoes.
    ASSERT_TRUE(sim.Set("echo_pings", false));
    // Before our first ping: the peer's zero-length frame comes back.
    int mark = sim.RecordCount();
    ASSERT_TRUE(sim.SendPing());
    Json::Value pingQuery;
    pingQuery["kind"] = "ping";
    pingQuery["since"] = mark;
    ASSERT_TRUE(sim.WaitFor(pingQuery).isObject());

    // Our first ping goes 1 ms after the call; the next would be 10 s (100 x 100 ms) later.
    const size_t logMark = log.Mark();
    // Echoing must be on before our ping goes out, otherwise no pong would come back for it.
    ASSERT_TRUE(sim.Set("echo_pings", true));
    mark = sim.RecordCount();
    connection->Ping(boost::chrono::seconds(100), true);
    pingQuery["since"] = mark;
    const Json::Value ours = sim.WaitFor(pingQuery);
    ASSERT_TRUE(ours.isObject());
    ASSERT_TRUE(log.WaitFor("Got pong.", 2.0, logMark));

    // From now on a zero-length frame of the peer is a pong, never answered.
    ASSERT_TRUE(sim.SendPing());
    // This marker follows the peer's ping on the same stream, so once it has been handled the ping
    // has been read too. An echo of that ping would then reach the simulator ahead of marker_back.
    ASSERT_TRUE(sim.Send(Message("marker", "m-1")));
    ASSERT_TRUE(WaitForRequest("marker"));
    ASSERT_TRUE(connection->Send(Message("marker_back", "m-2")));
    const Json::Value back = sim.WaitForRequest("marker_back");
    ASSERT_TRUE(back.isObject());
    Json::Value pings;
    pings["kind"] = "ping";
    // Starts after our own first ping, which would otherwise be taken for an echo.
    pings["since"] = ours["index"].asInt() + 1;
    for (const Json::Value& record : sim.Records(pings))
        EXPECT_GT(record["index"].asInt(), back["index"].asInt()) << "an echo after our first ping";
    // One pong is the echo of our ping, the other the zero-length frame the peer sent unasked.
    EXPECT_EQ(log.Count("Got pong.", logMark), 2u);
}

TEST_F(SimConnectionTest, KeepAliveHoldsWhileThePeerEchoes)
{
    ASSERT_NO_FATAL_FAILURE(Open(ShortKeepAlive(50)));
    connection->Ping(boost::chrono::seconds(1), true);
    // Six pings span two pong time-outs (3 x 50 ms each).
    Json::Value query;
    query["kind"] = "ping";
    query["since"] = 0;
    for (int i = 0; i < 6; ++i) {
        const Json::Value record = sim.WaitFor(query, 5.0);
        ASSERT_TRUE(record.isObject()) << i;
        // Moves past the ping just found, so that each pass needs a new one.
        query["since"] = record["index"].asInt() + 1;
    }
    Drain();
    EXPECT_EQ(errors.Size(), 0u);
}

// With echoes off, our first ping stays unanswered and the pong time-out, three units of 100 ms,
// fails the link. The owner gets ETIMEDOUT, and later sends are refused.
TEST_F(SimConnectionTest, NoPongFailsTheLinkWithTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(Open(ShortKeepAlive(100)));
    ASSERT_TRUE(sim.Set("echo_pings", false));
    connection->Ping(boost::chrono::seconds(1), true);
    ASSERT_TRUE(errors.WaitForCount(1, 10.0));
    const auto error = errors.Items().front();
    EXPECT_EQ(error.value(), ETIMEDOUT);
    // Error codes are equal only if value and category both match, so the category is checked as
    // well; it is compared by address.
    EXPECT_EQ(&error.category(), &boost::system::generic_category());
    EXPECT_TRUE(log.Contains("no answer to the keep-alive in time"));
    // The link itself is not closed by the connection: the owner terminates it.
    EXPECT_FALSE(connection->Send(Message("late")));
}

// Waits until a ping is on the wire before stopping the keep-alive, so that an answer is already
// outstanding. The stop must cancel that wait too, not just the next ping.
TEST_F(SimConnectionTest, PingZeroStopsTheKeepAlive)
{
    ASSERT_NO_FATAL_FAILURE(Open(ShortKeepAlive(100)));
    ASSERT_TRUE(sim.Set("echo_pings", false));
    connection->Ping(boost::chrono::seconds(1), true);
    Json::Value query;
    query["kind"] = "ping";
    ASSERT_TRUE(sim.WaitFor(query).isObject());
    connection->Ping(boost::chrono::seconds(0), false);
    // Operations run by due time: a pong time-out (300 ms) would run before this one.
    std::promise<void> later;
    // At 600 ms this runs well after the 300 ms at which the time-out would be due, so an empty
    // error list afterwards means that it was cancelled and not merely late.
    loop->PerformAfter(boost::chrono::milliseconds(600), [&later] { later.set_value(); });
    ASSERT_EQ(later.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Drain();
    EXPECT_EQ(errors.Size(), 0u);
}

// Two causes hit the same link: the abrupt close ends the read, and the unanswered ping runs into
// its time-out. Only the first to be reported may reach the owner.
TEST_F(SimConnectionTest, ReadErrorAndPongTimeOutGiveOneError)
{
    ASSERT_NO_FATAL_FAILURE(Open(ShortKeepAlive(100)));
    ASSERT_TRUE(sim.Set("echo_pings", false));
    connection->Ping(boost::chrono::seconds(1), true);
    Json::Value query;
    query["kind"] = "ping";
    ASSERT_TRUE(sim.WaitFor(query).isObject());
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(errors.WaitForCount(1));
    // The time-out has to have happened before the errors are counted; without this wait the test
    // could pass before the second cause occurs.
    ASSERT_TRUE(log.WaitFor("no answer to the keep-alive in time", 10.0));
    Drain();
    ASSERT_EQ(errors.Size(), 1u);
    // Any non-zero code will do, so the test does not depend on which cause was first.
    EXPECT_NE(errors.Items().front().value(), 0);
}

// The simulator is scripted before the request is sent, so that its answer breaks off inside a
// frame. The part received must not be delivered as a message, and the lost link must be reported
// once.
TEST_F(SimConnectionTest, PeerGoneMidFrameFailsTheLinkOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Json::Value behaviour;
    behaviour["mode"] = "drop_mid_frame";
    ASSERT_TRUE(sim.Script("connect_remote_dev", behaviour));
    ASSERT_TRUE(connection->Send(Message("connect_remote_dev", "c-1")));
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_NE(errors.Items().front().value(), 0);
    Drain();
    EXPECT_EQ(errors.Size(), 1u);
    EXPECT_EQ(requests.Size(), 0u);
    EXPECT_FALSE(connection->Send(Message("after")));
    EXPECT_TRUE(log.Contains("Aloha! Transport is dead."));
}

// One case of the length check: the limit set on the connection and the length the peer announces,
// both in bytes.
struct Oversized
{
    uint32_t limit;
    uint32_t length;
};

// Joins the simulator fixture with a test parameter, so that each case gets a connection with its
// own limit.
class OversizedFrameTest : public SimConnectionTest, public ::testing::WithParamInterface<Oversized>
{
};

TEST_P(OversizedFrameTest, FailsTheLinkWithoutReadingIt)
{
    ConnectionLimits limits;
    limits.maxFrameLength = GetParam().limit;
    ASSERT_NO_FATAL_FAILURE(Open(limits));
    const size_t mark = log.Mark();
    // Only the length arrives: nothing is allocated for it, and the link fails at once.
    ASSERT_TRUE(sim.SendRaw(Header(GetParam().length)));
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_EQ(errors.Items().front().value(), EMSGSIZE);
    EXPECT_TRUE(log.Contains("exceeds the limit", mark));
    Drain();
    EXPECT_EQ(errors.Size(), 1u);
    EXPECT_EQ(requests.Size(), 0u);
}

// The cases are the largest 32-bit length, one byte over the default limit, and one byte over a
// lowered limit of 1000. FrameAtTheLimitIsRead covers the other side, where exactly 1000 is
// accepted.
INSTANTIATE_TEST_SUITE_P(Lengths, OversizedFrameTest,
                         ::testing::Values(Oversized{ ConnectionLimits().maxFrameLength, 0xFFFFFFFFu },
                                           Oversized{ ConnectionLimits().maxFrameLength,
                                                      ConnectionLimits().maxFrameLength + 1 },
                                           Oversized{ 1000, 1001 }));

TEST_F(SimConnectionTest, FrameAtTheLimitIsRead)
{
    ConnectionLimits limits;
    limits.maxFrameLength = 1000;
    ASSERT_NO_FATAL_FAILURE(Open(limits));
    // A JSON text frame of exactly 1000 bytes after the length.
    const std::string head = "{\"cmd\":\"edge\",\"tag\":\"e-1\",\"pad\":\"";
    const std::string tail = "\"}";
    // The limit includes the format byte, which leaves 999 bytes for the JSON. The head takes 33
    // and the tail 2, so 964 'x' fill the rest.
    const std::string json = head + std::string(999 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(json.size(), 999u);
    // Format byte 1 selects the JSON text decoder.
    ASSERT_TRUE(sim.SendRaw(Header(1000) + "\x01" + json));
    EXPECT_TRUE(WaitForRequest("edge"));
    Drain();
    EXPECT_EQ(errors.Size(), 0u);
}

// A peer that speaks another protocol has its first four characters read as a length. "GET " is
// over 500 million in either byte order, so the length check fails the link instead of waiting for
// that many bytes.
TEST_F(SimConnectionTest, GarbageWithAHugeLengthFailsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t mark = log.Mark();
    ASSERT_TRUE(sim.SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_EQ(errors.Items().front().value(), EMSGSIZE);
    EXPECT_TRUE(log.Contains("exceeds the limit", mark));
}

// The frame is small on the wire and passes the length check, but its content grows past the bound
// when inflated. Unlike a frame that merely cannot be decoded, it fails the link and nothing is
// handed to the callback.
TEST_F(SimConnectionTest, CompressedFrameInflatingPastTheBoundFailsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t textSize = corvanti::JSON::kMaxInflatedSize + 1024;
    // Written by hand as CBOR: a map with one pair (a1), the three-character key "pad" (63), and a
    // text whose length follows in four bytes (7a).
    std::string cbor = "\xa1\x63pad\x7a";
    // CBOR stores lengths with the highest byte first, so the shifts run from 24 down to 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        cbor += static_cast<char>((textSize >> shift) & 0xFF);
    cbor.append(textSize, 'z');
    // zlib needs a buffer for the worst case. compress then sets packed to the size really used,
    // and the payload is cut to it below; leftover zero bytes would otherwise be sent as part of
    // the frame.
    uLongf packed = compressBound(static_cast<uLong>(cbor.size()));
    std::string payload(packed, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&payload[0]), &packed, reinterpret_cast<const Bytef*>(cbor.data()),
                       static_cast<uLong>(cbor.size())),
              Z_OK);
    payload.resize(packed);
    const size_t mark = log.Mark();
    ASSERT_TRUE(sim.SendFrame(4, payload));
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_EQ(errors.Items().front().value(), EMSGSIZE);
    // EMSGSIZE is also the code for an announced length over the limit, so the log text shows
    // which check failed the link.
    EXPECT_TRUE(log.Contains("inflates past", mark));
    EXPECT_EQ(requests.Size(), 0u);
}

// After Terminate the connection object can still be called: a second Terminate does nothing
// harmful, and Send and Launch return false and log why.
TEST_F(SimConnectionTest, TerminateTwiceIsHarmless)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    connection->Terminate();
    connection->Terminate();
    const size_t mark = log.Mark();
    EXPECT_FALSE(connection->Send(Message("after")));
    EXPECT_TRUE(log.Contains("Aloha! Transport is dead.", mark));
    EXPECT_FALSE(connection->Launch(corvanti::JSON::Connection::OnRequest(), corvanti::JSON::Connection::OnError(), loop));
    EXPECT_TRUE(log.Contains("No Transport", mark));
    Drain();
    // Terminating may or may not report the end of the pending read, but it must not do so twice.
    EXPECT_LE(errors.Size(), 1u);
}

TEST_F(SimConnectionTest, SendAfterThePeerClosedReturnsFalse)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Close("clean"));
    // The error has to arrive before the send is tried. Until this side notices the close, a write
    // to the socket can still succeed.
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_NE(errors.Items().front().value(), 0);
    EXPECT_FALSE(connection->Send(Message("after")));
}

TEST_F(SimConnectionTest, PasswordsAreMaskedInTheMessageLog)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t mark = log.Mark();
    // The secrets sit at the top level and inside nested objects, under several key names, since
    // masking has to find them at each of these places.
    Json::Value incoming = Message("chat_msg", "svc-pw");
    incoming["password"] = "hunter2";
    incoming["auth"]["user"] = "me";
    incoming["auth"]["passwd"] = "pa55";
    incoming["symmetric_key"] = "k3y";
    incoming["proxy"]["proxy_passwd"] = "pr0xy";
    ASSERT_TRUE(sim.Send(incoming));
    ASSERT_TRUE(WaitForRequest("chat_msg"));
    // The callback still gets the message as it came.
    EXPECT_EQ(RequestOf("chat_msg").message["password"].asString(), "hunter2");

    Json::Value outgoing = Message("set_proxy_settings");
    outgoing["auth"]["passwd"] = "s3cret";
    outgoing["settings"]["host"] = "proxy.example";
    connection->Request(outgoing, [](const Json::Value&) {}, corvanti::JSON::Connection::OnFailure());
    ASSERT_TRUE(sim.WaitForRequest("set_proxy_settings").isObject());
    // The response line comes last, so after this wait the lines checked below are in the log.
    ASSERT_TRUE(log.WaitFor("Got response from Daemon", 5.0, mark));

    size_t lines = 0;
    // Every entry since the mark is searched for the secrets, whichever logger wrote it. The mask
    // itself is required only in the two lines that print these messages.
    for (const auto& entry : log.Since(mark)) {
        for (const char* secret : { "hunter2", "pa55", "k3y", "pr0xy", "s3cret" })
            EXPECT_EQ(entry.text.find(secret), std::string::npos) << entry.text;
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        const bool logged = entry.text.rfind("Got request from", 0) == 0 || entry.text.rfind("Sending to", 0) == 0;
        if (logged && (entry.name == "JSON:[chat_msg]:Daemon" || entry.name == "JSON:[set_proxy_settings]:Daemon")) {
            ++lines;
            EXPECT_EQ(entry.level, 3);
            EXPECT_NE(entry.text.find("*****"), std::string::npos) << entry.text;
        }
    }
    // One line for the incoming message and one for the outgoing. Without this count the test
    // would also pass if neither had been logged.
    EXPECT_EQ(lines, 2u);
}

// The message log's lines, byte for byte: the message without "cmd", "tag" and "err", its
// passwords masked, styled with tabs as jsoncpp styles it (reals with 17 digits, text beyond
// ASCII escaped, objects on a line of their own after their name, arrays one element a line).
TEST_F(SimConnectionTest, MessageLogLinesKeepTheirText)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t mark = log.Mark();
    Json::Value incoming = Message("notify_list_devs", "svc-log");
    incoming["nid"] = "pc-1";
    incoming["eip"] = true;
    // 0.1 has no exact binary form, so 17 digits show it as 0.10000000000000001.
    incoming["load"] = 0.1;
    incoming["count"] = -3;
    incoming["none"] = Json::Value();
    incoming["name"] = "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ tab\t";
    incoming["empty"] = Json::Value(Json::objectValue);
    incoming["list"] = Json::Value(Json::arrayValue);
    incoming["devs"]["d1"]["cls"].append(8);
    incoming["devs"]["d1"]["cls"].append(6);
    incoming["devs"]["d1"]["password"] = "hunter2";
    incoming["devs"]["d1"]["invites"].append(Json::Value(Json::objectValue));
    incoming["devs"]["d1"]["invites"][0]["email"] = "a@b.c";
    // The value under a password key is replaced whatever its type, so even this empty array is
    // logged as "*****".
    incoming["devs"]["d1"]["invites"][0]["passwd"] = Json::Value(Json::arrayValue);
    ASSERT_TRUE(sim.Send(incoming));
    ASSERT_TRUE(WaitForRequest("notify_list_devs"));

    Json::Value outgoing = Message("node_set_name");
    outgoing["name"] = "pc";
    connection->Request(outgoing, [](const Json::Value&) {}, corvanti::JSON::Connection::OnFailure());
    ASSERT_TRUE(log.WaitFor("Got response from Daemon", 5.0, mark));

    // Keeps only the message log, whose logger names start with "JSON:[", and puts the name in
    // front of the text so that both are compared.
    std::vector<std::string> lines;
    for (const auto& entry : log.Since(mark))
        if (entry.name.rfind("JSON:[", 0) == 0)
            lines.push_back(entry.name + " | " + entry.text);
    // Members appear in key order, not in the order they were set: "count" comes first although
    // "nid" was added before it.
    const std::vector<std::string> expected = {
        "JSON:[notify_list_devs]:Daemon | Got request from Daemon {svc-log}: {\n"
        "\t\"count\" : -3,\n"
        "\t\"devs\" : \n"
        "\t{\n"
        "\t\t\"d1\" : \n"
        "\t\t{\n"
        "\t\t\t\"cls\" : \n"
        "\t\t\t[\n"
        "\t\t\t\t8,\n"
        "\t\t\t\t6\n"
        "\t\t\t],\n"
        "\t\t\t\"invites\" : \n"
        "\t\t\t[\n"
        "\t\t\t\t{\n"
        "\t\t\t\t\t\"email\" : \"a@b.c\",\n"
        "\t\t\t\t\t\"passwd\" : \"*****\"\n"
        "\t\t\t\t}\n"
        "\t\t\t],\n"
        "\t\t\t\"password\" : \"*****\"\n"
        "\t\t}\n"
        "\t},\n"
        "\t\"eip\" : true,\n"
        "\t\"empty\" : {},\n"
        "\t\"list\" : [],\n"
        "\t\"load\" : 0.10000000000000001,\n"
        "\t\"name\" : \"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\\\ tab\\t\",\n"
        "\t\"nid\" : \"pc-1\",\n"
        "\t\"none\" : null\n"
        "}\n",
        "JSON:[node_set_name]:Daemon | Sending to Daemon {test-0}: {\n"
        "\t\"name\" : \"pc\"\n"
        "}\n",
        "JSON:[node_set_name]:Daemon | Got response from Daemon {test-0} with 'OK'",
    };
    EXPECT_EQ(lines, expected);
}

// Eight threads send over one connection at the same time. Frames of different senders may
// alternate, but the bytes of one frame must stay together and each sender's messages must keep
// their order.
TEST_F(SimConnectionTest, ConcurrentSendsKeepFramesWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Set("auto_answer", false));
    const int threads = 8;
    const int each = 40;
    std::vector<std::thread> senders;
    std::atomic<int> failures{ 0 };
    for (int t = 0; t < threads; ++t) {
        // The thread number is copied because the loop changes it while the threads run. The rest
        // is captured by reference, which holds because the threads are joined before those
        // variables go out of scope.
        senders.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                Json::Value message = Message("burst", "b" + std::to_string(t) + "-" + std::to_string(i));
                message["thread"] = t;
                message["seq"] = i;
                // Every fifth one is large enough to go out compressed.
                message["pad"] = std::string(i % 5 == 0 ? 5000 : 10, static_cast<char>('a' + t));
                if (!connection->Send(message))
                    ++failures;
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(failures.load(), 0);

    for (int t = 0; t < threads; ++t) {
        Json::Value last;
        // Sender 3, for example, ends with "b3-39". As each sender's frames arrive in order,
        // having its last one means that the earlier ones are recorded as well.
        last["tag"] = "b" + std::to_string(t) + "-" + std::to_string(each - 1);
        ASSERT_TRUE(sim.WaitFor(last, 10.0).isObject()) << t;
    }
    Json::Value query;
    query["kind"] = "request";
    query["cmd"] = "burst";
    const Json::Value records = sim.Records(query);
    ASSERT_EQ(records.size(), static_cast<unsigned>(threads * each));
    // Holds the next sequence number expected from each sender, so that order is checked per
    // sender and not across them.
    std::vector<int> next(threads, 0);
    for (const Json::Value& record : records) {
        const Json::Value& message = record["message"];
        const int t = message["thread"].asInt();
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(message["seq"].asInt(), next[t]++) << "frames of one sender out of order";
        // The padding letter belongs to the sender, 'a' for thread 0 and 'h' for thread 7, so text
        // from another sender's frame would show here.
        EXPECT_EQ(message["pad"].asString()[0], static_cast<char>('a' + t));
    }
    Json::Value undecodable;
    undecodable["kind"] = "undecodable";
    // Frames whose bytes got mixed would mostly fail to decode, and the simulator records those
    // under a separate kind.
    EXPECT_EQ(sim.Records(undecodable).size(), 0u);
}
