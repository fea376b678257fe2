#pragma once

#include <spdlog/logger.h>

#include <cstddef>
#include <string>
#include <string_view>

// The message of a log line at most maxBytes long (which leaves room for the note): a longer
// one is cut at a character's boundary and ends in a note that says so and how long it was.
std::string BoundedLogMessage(std::string_view message, std::size_t maxBytes);

// The application's logger: its messages carry outside text (web answers, the service's
// messages, names) and are bounded as the core log bounds its lines, for every output at once.
class BoundedLogger : public spdlog::logger
{
public:
    // The core log's room for a line, its line end left out.
    static const std::size_t kMaxMessageBytes;

    using spdlog::logger::logger;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
};
