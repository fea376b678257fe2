#pragma once

#include <json/value.h>

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace corvanti { namespace testing {

// Runs the local-service simulator (tests/sim/local_service.py) as a child process and talks
// to it over its standard input and output, one JSON object per line. Every failure of the
// channel itself is reported to GoogleTest and gives a null reply, so a test never hangs on it.
class LocalServiceSim
{
public:
    static const int FormatCbor = 3;
    static const int FormatZbor = 4;
    static const int FormatJson = 0;

    LocalServiceSim() = default;
    ~LocalServiceSim();
    LocalServiceSim(const LocalServiceSim&) = delete;
    LocalServiceSim& operator=(const LocalServiceSim&) = delete;

    // Starts the simulator and waits for its port. Extra command-line arguments are optional.
    bool Start(const std::string& extraArgs = std::string());
    // Asks it to quit, and kills it when it does not within a few seconds.
    void Stop();
    bool Running() const { return m_pid > 0; }
    uint16_t Port() const { return m_port; }

    // One operation: {"op": op, ...fields}. The reply object, or null when the channel broke
    // or the simulator did not answer within the operation's own time-out plus a guard.
    Json::Value Call(const std::string& op, const Json::Value& fields = Json::Value(Json::objectValue));

    // The first record matching the query (kind, cmd, tag, conn, format, since) within seconds;
    // null when none came.
    Json::Value WaitFor(const Json::Value& query, double seconds = 2.0);
    // The first request of the given command received since the record index.
    Json::Value WaitForRequest(const std::string& cmd, double seconds = 2.0, int since = 0);
    // The answer to a command that the simulator sent under tag.
    Json::Value WaitForAnswer(const std::string& tag, double seconds = 2.0);
    // Number of records so far: pass it as "since" to wait only for what comes later.
    int RecordCount();
    Json::Value Records(const Json::Value& query = Json::Value(Json::objectValue));

    // How the simulator answers cmd ("*" for every command without its own script):
    // {"mode": "answer"|"never"|"drop"|"drop_mid_frame"|"wrong_tag"|"no_err"|"ack"|"garbage"|
    //  "oversized", "err": text, "fields": {...}, "delay": seconds, "format": n, "times": n}.
    bool Script(const std::string& cmd, const Json::Value& behaviour);
    bool Set(const std::string& key, bool value);  // "echo_pings", "auto_answer", "reading"
    // count commands cmd to the current link (tags "flood-N", each tag padded by tagPad bytes),
    // written as fast as the link reads; records "flood_sent" once all are out and
    // "flood_answered" (good, bad) once every one was answered.
    bool Flood(int count, const std::string& cmd = "future_command", int tagPad = 0);

    // Writes to the current link (or the one given by "conn" in the fields).
    bool Send(const Json::Value& message, int format = FormatCbor);
    bool SendRaw(const std::string& bytes);
    bool SendFrame(int format, const std::string& payload);
    bool SendPing(int count = 1);
    // One of the service's own commands, with the simulator's sample body when fields is null;
    // returns its tag (empty on failure) and, through sent, the whole message.
    std::string SendCommand(const std::string& cmd, const Json::Value& fields = Json::Value(),
                            Json::Value* sent = nullptr);
    bool Close(const std::string& how = "clean");
    // Waits until the number of links that completed the handshake reaches count.
    bool WaitForConnections(int count, double seconds = 5.0);

    static std::string Hex(const std::string& bytes);

private:
    bool WriteLine(const std::string& line);
    bool ReadLine(std::string& line, double seconds);

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    uint16_t m_port = 0;
    std::string m_pending;
};

} }
