#pragma once

#include <QString>
#include <spdlog/spdlog.h>

#include <atomic>
#include <string_view>

// The application's logging: spdlog's default logger, gated by a mask that the user default
// "loglevel" sets. Formats use fmt's braces; QString arguments are written as UTF-8.
enum GuiLogBit : int {
    GuiLogError = 1,
    GuiLogWarning = 2,
    GuiLogInfo = 4,
    GuiLogDebug = 8,
    GuiLogVerbose = 16,
};

// Read on every thread that logs (the main thread and the bridge's event queue).
extern std::atomic<int> guiLogLevel;

inline bool GuiLogEnabled(int bit)
{
    return (guiLogLevel.load(std::memory_order_relaxed) & bit) != 0;
}

template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view>
{
    template <typename Context>
    auto format(const QString& text, Context& context) const
    {
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), size_t(utf8.size())), context);
    }
};

#define CVLogError(...) do { if (GuiLogEnabled(GuiLogError)) spdlog::error(__VA_ARGS__); } while (0)
#define CVLogWarning(...) do { if (GuiLogEnabled(GuiLogWarning)) spdlog::warn(__VA_ARGS__); } while (0)
#define CVLogInfo(...) do { if (GuiLogEnabled(GuiLogInfo)) spdlog::info(__VA_ARGS__); } while (0)
#define CVLogDebug(...) do { if (GuiLogEnabled(GuiLogDebug)) spdlog::debug(__VA_ARGS__); } while (0)
#define CVLogVerbose(...) do { if (GuiLogEnabled(GuiLogVerbose)) spdlog::trace(__VA_ARGS__); } while (0)
