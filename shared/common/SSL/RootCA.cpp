/*
 * Supplies the root CA text from a configured file or from the built-in certificate. The setting
 * is looked up first, and a configured file that cannot be used gives an empty text instead of
 * falling back to the built-in one.
 */
#include "SSL/RootCA.h"

#include "Core/Logging.h"
#include "SSL/SSL.h"
#include "Settings/Global.h"

#include <fstream>
#include <string>

namespace corvanti { namespace SSL {

namespace {

// A CA file larger than this is not a single certificate.
const std::streamsize kMaxCAFileSize = 64 * 1024;

std::string ReadCAFile(const std::string& path, Core::Logging::Logger& log)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        text.resize(static_cast<size_t>(kMaxCAFileSize) + 1);
        // One byte more than the limit is requested: a file of 65536 bytes is accepted, while a
        // longer one yields 65537 and fails the size check.
        in.read(&text[0], kMaxCAFileSize + 1);
        text.resize(static_cast<size_t>(in.gcount()));
    }
    // A short read sets the end-of-file flag along with the failure flag and is normal here.
    // Failure without end of file means the open or the read went wrong.
    if (!in && !in.eof()) {
        log.Error("Failed to read CA file '%s'", path.c_str());
        return std::string();
    }
    if (text.empty() || text.size() > static_cast<size_t>(kMaxCAFileSize)) {
        log.Error("CA file '%s' is empty or too large", path.c_str());
        return std::string();
    }
    return text;
}

}

std::string LoadRootCA()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    const std::string path = Settings::Global::Get("ca_file", "");
    if (!path.empty()) {
        log.Info("Using the CA certificate of '%s'", path.c_str());
        return ReadCAFile(path, log);
    }
    return std::string(corvanti_ca_v3);
}

const std::string& GetRootCA()
{
    // Initialised once, even under concurrent first calls. An empty result is kept too, so a
    // corrected file is seen only after a restart.
    static const std::string ca = LoadRootCA();
    return ca;
}

} }
