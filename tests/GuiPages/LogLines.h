/*
 * Captures what the default spdlog logger writes during the object's life, by opening every GuiLog
 * level and adding a string sink. The destructor removes the sink and restores the level mask.
 */
#pragma once

#include "GuiLog.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

// The application's log lines (every level) while it lives.
class LogLines
{
public:
    LogLines()
        : m_previousMask(guiLogLevel.exchange(GuiLogError | GuiLogWarning | GuiLogInfo | GuiLogDebug | GuiLogVerbose))
        , m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_lines))
    {
        // Level, then message, as in "warning some text"; tests search for this form.
        m_sink->set_pattern("%l %v");
        spdlog::default_logger()->sinks().push_back(m_sink);
    }
    ~LogLines()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        guiLogLevel = m_previousMask;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::string text() const { return m_lines.str(); }

private:
    int m_previousMask;
    // Must stay declared before m_sink, which is constructed with a reference to this stream.
    std::ostringstream m_lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};
