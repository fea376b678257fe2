// Prints what the runtime finds on this machine: the product, the user, the directories
// and the local service's address from the global settings.

#include "Platform/Platform.h"
#include "Settings/Global.h"
#include "Settings/Paths.h"
#include "Settings/PreferencesFile.h"

#include <cstdio>
#include <string>

namespace {

void Show(const char* label, const std::string& value)
{
    std::printf("%-24s %s\n", label, value.c_str());
}

} // namespace

int main()
{
    using namespace corvanti;
    // The platform layer reports its problems on stderr; keep them beside the line they concern.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const bool root = Platform::IsLaunchedAsRoot();
    Show("product version:", Platform::GetProductVersion());
    Show("user agent:", Platform::GetUserAgent());
    Show("system type:", Platform::GetSystemType());
    Show("console user:", Platform::GetConsoleUser());
    Show("launched as root:", root ? "yes" : "no");
    Show("data directory:", Settings::Paths::GetData(root));
    Show("log directory:", Settings::Paths::GetLogs(root));
    Show("global settings file:", Settings::PreferencesFile::PathFor(Settings::Global::Domain()));
    Show("gui_host:", Settings::Global::Get("gui_host", Settings::Global::Default::gui_host));
    Show("gui_port:", Settings::Global::Get("gui_port", Settings::Global::Default::gui_port));
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : 0;
}
