#include "logging/StartupReport.h"

#include "logging/GuiLog.h"
#include "settings/UserDefaults.h"

#include "Platform/Platform.h"
#include "Settings/Global.h"
#include "Settings/Paths.h"
#include "Settings/PreferencesFile.h"

void LogStartupReport(const UserDefaults& defaults)
{
    using namespace corvanti;
    const bool root = Platform::IsLaunchedAsRoot();
    CVLogInfo("product version: {}", Platform::GetProductVersion());
    CVLogInfo("user agent: {}", Platform::GetUserAgent());
    CVLogInfo("system type: {}", Platform::GetSystemType());
    CVLogInfo("console user: {}", Platform::GetConsoleUser());
    CVLogInfo("launched as root: {}", root ? "yes" : "no");
    CVLogInfo("data directory: {}", Settings::Paths::GetData(root));
    // The application's logs, also as root (then root's own folder); the system's folder holds
    // only the control library's log of a program that runs it as root without the application.
    CVLogInfo("log directory: {}", Settings::Paths::GetLogs(false));
    CVLogInfo("global settings file: {}", Settings::PreferencesFile::PathFor(Settings::Global::Domain()));
    CVLogInfo("gui_host: {}", Settings::Global::Get("gui_host", Settings::Global::Default::gui_host));
    CVLogInfo("gui_port: {}", Settings::Global::Get("gui_port", Settings::Global::Default::gui_port));
    CVLogInfo("user defaults file: {}", defaults.storagePath());
}
