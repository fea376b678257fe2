/*
 * Builds a bounded, printable path for a member lost to a name merge and later writes the kept
 * paths as warnings. Add only collects, up to kMaxKept paths, while Log needs the finished value,
 * because it looks up the computer's id in it.
 */
#include "JSON/MergedNames.h"

#include "Core/Logging.h"
#include "Core/Utf8.h"
#include "JSON/ValueText.h"
#include "Protocol/Daemon.h"

#include <cstdio>
#include <cstring>

namespace corvanti { namespace JSON {

namespace {

constexpr size_t kMaxPieceBytes = 256;
constexpr size_t kMaxPathBytes = 1024;

// A name as a log line can hold it: valid UTF-8, no NUL that would end the line's text.
void AppendForLog(std::string& out, std::string_view name)
{
    const std::string text = Core::Utf8::IsValid(name) ? std::string(name) : Core::Utf8::Repaired(name);
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
}

std::string ComputerOf(const Json::Value& decoded)
{
    const char* const key = protocolv3::daemon::param::node_id;
    const Json::Value* id = decoded.isObject() ? decoded.find(key, key + std::strlen(key)) : nullptr;
    if (!id || !(id->isString() || id->isNumeric()))
        return std::string();
    const std::string whole = AnyValueText(*id);
    std::string text;
    // The cut at 256 bytes may fall inside a UTF-8 sequence; AppendForLog then repairs the broken
    // tail.
    AppendForLog(text, std::string_view(whole).substr(0, kMaxPieceBytes));
    return text;
}

}

void MergedNames::Add(const std::vector<std::string_view>& parents, std::string_view name)
{
    if (m_count++ >= kMaxKept)
        return;
    // Names come from the peer and may be megabytes long: the path keeps a line's worth.
    std::string path;
    auto append = [&path](std::string_view piece) {
        path += '/';
        if (piece.size() > kMaxPieceBytes) {
            AppendForLog(path, piece.substr(0, kMaxPieceBytes));
            path += "...";
        } else {
            AppendForLog(path, piece);
        }
    };
    for (std::string_view parent : parents) {
        // Tested before each parent, so the path may pass the bound by one piece. The remaining
        // parents shrink to "/..." and the member's own name still follows.
        if (path.size() > kMaxPathBytes) {
            path += "/...";
            break;
        }
        append(parent);
    }
    append(name);
    m_paths.push_back(std::move(path));
}

void MergedNames::Log(const Json::Value& decoded) const
{
    if (m_count == 0)
        return;
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    const std::string computer = ComputerOf(decoded);
    for (const std::string& path : m_paths) {
        if (computer.empty())
            log.Warning("member %s: names made equal by repairing their text; one value lost", path.c_str());
        else
            log.Warning("member %s of computer %s: names made equal by repairing their text; one value lost",
                        path.c_str(), computer.c_str());
    }
    // With 20 merges, 16 paths are logged above and this line reports 4 more.
    if (m_count > m_paths.size())
        log.Warning("%zu more members lost the same way", m_count - m_paths.size());
}

} }
