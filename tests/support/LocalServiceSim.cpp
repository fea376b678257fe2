/*
 * Runs the Python simulator as a child process and talks to it over its standard input and output,
 * one line of JSON each way. Start spawns it and waits for a first line that carries the port.
 * Afterwards the public operations build a JSON object and pass it to Call, which writes the
 * request, reads one reply and parses it. Replies are not matched to requests and the pipes and
 * read buffer have no lock, so calls on one object must not overlap. Stop asks the child to quit,
 * waits for its output to end and resets the state for another Start.
 */
#include "LocalServiceSim.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed on unchanged at the spawn, so variables set earlier in the test process reach the
// simulator.
extern char** environ;

namespace corvanti { namespace testing {

namespace {

// Debian's interpreter: the one on PATH may not see Debian's python3-cbor2.
const char* const kPython = "/usr/bin/python3";
// Added to each operation's own time-out before the channel counts as broken.
const double kGuardSeconds = 10.0;

// Without indentation the writer puts no line break in the text, which matters because a line
// break ends a message on the channel.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool Parse(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// A missing or non-numeric time-out counts as 0, leaving just the guard time for the reply.
double TimeoutOf(const Json::Value& fields)
{
    const Json::Value& timeout = fields["timeout"];
    return timeout.isNumeric() ? timeout.asDouble() : 0.0;
}

} // namespace

LocalServiceSim::~LocalServiceSim()
{
    Stop();
}

bool LocalServiceSim::Start(const std::string& extraArgs)
{
    // A simulator that already runs is kept, and extraArgs are then ignored.
    if (Running())
        return true;
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. Otherwise the child would hold
    // a writer to its own input and never see it end.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const std::string script = std::string(CORVANTI_TEST_SOURCE_DIR) + "/sim/local_service.py";
    std::vector<std::string> args = { kPython, script };
    // Split at white space with no quoting: "--demo --level 3" becomes three arguments, and one
    // argument cannot contain a space.
    std::istringstream extra(extraArgs);
    for (std::string arg; extra >> arg;)
        args.push_back(arg);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done.
    for (auto& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 do not carry close-on-exec, so they are what the child keeps.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so that reading sees the end of output once the child has
    // exited.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        ADD_FAILURE() << "cannot start " << kPython << ": " << std::strerror(rc);
        return false;
    }
    // Stored before the ready line is read, because Stop needs them to clean up when that line is
    // bad or late.
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
    // Drops bytes left from an earlier run, which would otherwise be taken for the ready line.
    m_pending.clear();

    std::string line;
    Json::Value ready;
    if (!ReadLine(line, 20.0) || !Parse(line, ready) || !ready["port"].isUInt()) {
        ADD_FAILURE() << "the local-service simulator did not start: '" << line << "'";
        Stop();
        return false;
    }
    m_port = static_cast<uint16_t>(ready["port"].asUInt());
    return true;
}

void LocalServiceSim::Stop()
{
    if (!Running())
        return;
    // The result is not needed: closing the pipe also ends the child's input, and the deadline
    // below covers a child that ignores both.
    WriteLine("{\"op\":\"quit\"}");
    close(m_toChild);
    m_toChild = -1;
    // The child's end of stdout closes when it exits: wait for that, then reap it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(m_pid, SIGKILL);
            break;
        }
        pollfd fd = { m_fromChild, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        // Covers a time-out and an interrupted poll alike; the next round works out the time left
        // and kills the child when there is none.
        if (fd.revents == 0)
            continue;
        // Remaining output is read and thrown away, so that a child blocked on a full pipe can go
        // on to its exit.
        const ssize_t n = read(m_fromChild, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(m_fromChild);
    m_fromChild = -1;
    m_pid = -1;
    m_port = 0;
}

bool LocalServiceSim::WriteLine(const std::string& text)
{
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(m_toChild, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool LocalServiceSim::ReadLine(std::string& line, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        // The buffer is searched before the clock, so a line that has already arrived is returned
        // even with no time left. If it holds "a\nbc", the caller gets "a" and "bc" stays as the
        // start of the next line.
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd = { m_fromChild, POLLIN, 0 };
        const int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return false;
        // Neither a time-out nor an interruption is final here; the check at the top of the loop
        // decides whether time is up.
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = read(m_fromChild, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

Json::Value LocalServiceSim::Call(const std::string& op, const Json::Value& fields)
{
    if (!Running()) {
        ADD_FAILURE() << "simulator not running for '" << op << "'";
        return Json::Value();
    }
    // Anything but an object is replaced by an empty one, and op is set last so that a field of
    // the same name cannot override it.
    Json::Value request = fields.isObject() ? fields : Json::Value(Json::objectValue);
    request["op"] = op;
    std::string line;
    Json::Value reply;
    // The simulator may use its whole time-out before it replies, so the read waits longer: a wait
    // of 15 seconds allows 25 for the line. An expired wait is thus an ordinary reply and not a
    // broken channel.
    if (!WriteLine(Compact(request)) || !ReadLine(line, TimeoutOf(request) + kGuardSeconds) ||
        !Parse(line, reply) || !reply.isObject()) {
        ADD_FAILURE() << "simulator channel broken at '" << op << "': '" << line << "'";
        return Json::Value();
    }
    return reply;
}

Json::Value LocalServiceSim::WaitFor(const Json::Value& query, double seconds)
{
    Json::Value fields = query;
    // This one value limits the simulator's wait and, through Call, the time allowed for the
    // reply.
    fields["timeout"] = seconds;
    const Json::Value reply = Call("wait", fields);
    // Null stands for no matching record in time and also for a failed call, which has already
    // been reported as a test failure.
    return reply["ok"].asBool() ? reply["record"] : Json::Value();
}

Json::Value LocalServiceSim::WaitForRequest(const std::string& cmd, double seconds, int since)
{
    Json::Value query;
    query["kind"] = "request";
    query["cmd"] = cmd;
    query["since"] = since;
    return WaitFor(query, seconds);
}

Json::Value LocalServiceSim::WaitForAnswer(const std::string& tag, double seconds)
{
    Json::Value query;
    query["kind"] = "answer";
    query["tag"] = tag;
    return WaitFor(query, seconds);
}

int LocalServiceSim::RecordCount()
{
    const Json::Value reply = Call("status");
    // A failed call gives 0 as well, so 0 alone does not prove that nothing was recorded.
    return reply["records"].isInt() ? reply["records"].asInt() : 0;
}

Json::Value LocalServiceSim::Records(const Json::Value& query)
{
    const Json::Value reply = Call("records", query);
    return reply["records"].isArray() ? reply["records"] : Json::Value(Json::arrayValue);
}

bool LocalServiceSim::Script(const std::string& cmd, const Json::Value& behaviour)
{
    Json::Value fields = behaviour.isObject() ? behaviour : Json::Value(Json::objectValue);
    // Set after the copy, so the cmd argument wins over one inside behaviour.
    fields["cmd"] = cmd;
    return Call("script", fields)["ok"].asBool();
}

bool LocalServiceSim::Set(const std::string& key, bool value)
{
    Json::Value fields;
    fields[key] = value;
    return Call("set", fields)["ok"].asBool();
}

bool LocalServiceSim::Send(const Json::Value& message, int format)
{
    Json::Value fields;
    fields["message"] = message;
    fields["format"] = format;
    return Call("send", fields)["ok"].asBool();
}

std::string LocalServiceSim::Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes above 127 from becoming negative indexes. The byte 0xE9 gives
    // 14 and 9, hence "e9".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

bool LocalServiceSim::SendRaw(const std::string& bytes)
{
    Json::Value fields;
    // JSON strings hold text, so arbitrary bytes travel as hexadecimal digits.
    fields["hex"] = Hex(bytes);
    return Call("send_raw", fields)["ok"].asBool();
}

bool LocalServiceSim::SendFrame(int format, const std::string& payload)
{
    Json::Value fields;
    fields["format"] = format;
    fields["payload_hex"] = Hex(payload);
    return Call("send_frame", fields)["ok"].asBool();
}

bool LocalServiceSim::Flood(int count, const std::string& cmd, int tagPad)
{
    Json::Value fields;
    fields["count"] = count;
    fields["cmd"] = cmd;
    fields["tag_pad"] = tagPad;
    return Call("flood", fields)["ok"].asBool();
}

bool LocalServiceSim::SendPing(int count)
{
    Json::Value fields;
    fields["count"] = count;
    return Call("send_ping", fields)["ok"].asBool();
}

std::string LocalServiceSim::SendCommand(const std::string& cmd, const Json::Value& fields, Json::Value* sent)
{
    Json::Value request;
    request["cmd"] = cmd;
    if (!fields.isNull())
        request["fields"] = fields;
    const Json::Value reply = Call("send_command", request);
    // Filled in before success is checked, so after a failed call the caller's value is
    // overwritten too, with null if the reply had no message.
    if (sent)
        *sent = reply["message"];
    // An empty string means failure, so callers can test the tag alone.
    return reply["ok"].asBool() && reply["tag"].isString() ? reply["tag"].asString() : std::string();
}

bool LocalServiceSim::Close(const std::string& how)
{
    Json::Value fields;
    fields["how"] = how;
    return Call("close", fields)["ok"].asBool();
}

bool LocalServiceSim::WaitForConnections(int count, double seconds)
{
    // One deadline covers all the connections together, not each of them.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    Json::Value query;
    query["kind"] = "connected";
    int seen = 0;
    // Starts from the first record, so connections made before this call count too.
    int since = 0;
    while (seen < count) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        query["since"] = since;
        const Json::Value record = WaitFor(query, left);
        if (!record.isObject())
            return false;
        ++seen;
        // Moves past the record just found, so it is not counted twice: after index 4 the next
        // search begins at 5.
        since = record["index"].asInt() + 1;
    }
    return true;
}

} }
