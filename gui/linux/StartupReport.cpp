/*
 * Logs one block of facts about the running program: its version and system, the user it runs for,
 * the folders and files it uses, and the GUI host and port settings. The root state is asked for
 * once and reused, so the data and log directories are looked up for the same state that the
 * report names.
 */
#include "StartupReport.h"

#include "GuiLog.h"
#include "UserDefaults.h"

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
    CVLogInfo("log directory: {}", Settings::Paths::GetLogs(root));
    CVLogInfo("global settings file: {}", Settings::PreferencesFile::PathFor(Settings::Global::Domain()));
    CVLogInfo("gui_host: {}", Settings::Global::Get("gui_host", Settings::Global::Default::gui_host));
    CVLogInfo("gui_port: {}", Settings::Global::Get("gui_port", Settings::Global::Default::gui_port));
    CVLogInfo("user defaults file: {}", defaults.storagePath());
}
