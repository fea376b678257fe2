/*
 * Catches what the default spdlog logger writes in a string stream for as long as an object lives:
 * the constructor opens the mask and the level and adds a sink, and the destructor takes that sink
 * out and puts both settings back.
 */
#pragma once

#include "logging/GuiLog.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

// The application's log lines ("level text", every level) while it lives, beside the sinks the
// default logger already has.
class LogLines
{
public:
    // The exchange sets the new mask and yields the old one in a single step.
    LogLines()
        : m_previousMask(guiLogLevel.exchange(GuiLogError | GuiLogWarning | GuiLogInfo | GuiLogDebug | GuiLogVerbose))
        , m_previousLevel(spdlog::default_logger()->level())
        , m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_lines))
    {
        m_sink->set_pattern("%l %v");
        spdlog::default_logger()->sinks().push_back(m_sink);
        spdlog::default_logger()->set_level(spdlog::level::trace);
    }
    ~LogLines()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        guiLogLevel = m_previousMask;
        spdlog::default_logger()->set_level(m_previousLevel);
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::string text() const { return m_lines.str(); }

private:
    int m_previousMask;
    spdlog::level::level_enum m_previousLevel;
    // Declared before m_sink, which is built on a reference to this stream.
    std::ostringstream m_lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};
