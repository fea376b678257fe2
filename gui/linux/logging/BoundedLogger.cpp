/*
 * Shortens messages over a byte limit before spdlog's logger hands them to its sinks, while those
 * that fit pass through without a copy.
 */
#include "logging/BoundedLogger.h"

#include "Core/FileWriter.h"

#include <spdlog/fmt/fmt.h>

const std::size_t BoundedLogger::kMaxMessageBytes = corvanti::Core::Logging::FileWriter::kMaxLineLength - 1;

std::string BoundedLogMessage(std::string_view message, std::size_t maxBytes)
{
    if (message.size() <= maxBytes)
        return std::string(message);
    const std::string note = fmt::format(" [cut: {} bytes in all]", message.size());
    // The comparison keeps the unsigned subtraction from wrapping. A message of 250 bytes with a
    // limit of 100 gets a note of 24 bytes and keeps at most 76 of its own.
    std::size_t keep = maxBytes > note.size() ? maxBytes - note.size() : 0;
    // Back to the start of a character, so that the line stays valid UTF-8.
    while (keep > 0 && (static_cast<unsigned char>(message[keep]) & 0xC0) == 0x80)
        --keep;
    std::string bounded(message.substr(0, keep));
    bounded += note;
    return bounded;
}

void BoundedLogger::sink_it_(const spdlog::details::log_msg& msg)
{
    if (msg.payload.size() <= kMaxMessageBytes) {
        spdlog::logger::sink_it_(msg);
        return;
    }
    const std::string bounded =
        BoundedLogMessage(std::string_view(msg.payload.data(), msg.payload.size()), kMaxMessageBytes);
    // The copy keeps the level, time and logger name. Its payload is only a view, so the bounded
    // string must live until the base call returns.
    spdlog::details::log_msg cut(msg);
    cut.payload = spdlog::string_view_t(bounded.data(), bounded.size());
    spdlog::logger::sink_it_(cut);
}
