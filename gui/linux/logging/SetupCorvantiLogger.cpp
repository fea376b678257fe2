/*
 * Builds two logging systems from one set of rotation defaults: spdlog with system log, console
 * and file sinks, and the shared runtime's core log. SetupCorvantiLogger reads the rotation,
 * prepares the core folder, installs the spdlog logger and only then sets up the core log, whose
 * folder error is itself reported through spdlog. A log file that cannot be used is not fatal: the
 * exception is caught and the other sinks carry on. Later changes of the log level reach both
 * systems through FollowLogLevel.
 */
#include "logging/SetupCorvantiLogger.h"

#include "logging/AgeRotatingFileSink.h"
#include "logging/BoundedLogger.h"
#include "logging/GuiLog.h"
#include "logging/LogLevels.h"
#include "settings/UserDefaults.h"

#include "Core/Logging.h"
#include "Platform/ResourceFolder.h"
#include "Settings/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include <syslog.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const char* const kSeparator = "========== ---------- ==========";
const char* const kCoreLogBase = "com.norwyn.corvanti.ctrl";
const char* const kCoreLogExtension = ".log";
// The leading bracketed local date and time is the form that LineTime parses, so a change here has
// to be matched there.
const char* const kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] %v";
// spdlog refuses more rotated files than this.
constexpr int kMaxBackups = 200000;
// A hundred years: as good as never.
constexpr double kMaxAgeSeconds = 100.0 * 365 * 24 * 3600;

QString ExecutableName()
{
    const QString name = QFileInfo(QString::fromStdString(corvanti::Platform::ExecutablePath())).fileName();
    return name.isEmpty() ? QStringLiteral("corvanti") : name;
}

// coreFolder: the core log's folder as GetLogs gave it (empty when refused).
spdlog::sink_ptr MakeFileSink(const LogRotation& rotation, const std::string& coreFolder)
{
    namespace Paths = corvanti::Settings::Paths;
    const QString path = AppLogFilePath();
    const QString folder = QFileInfo(path).path();
    // Made private to the user, and refused where the core log would refuse it (another user's);
    // the core log's own folder is checked once for both.
    const bool usable = folder == QDir::cleanPath(QString::fromStdString(Paths::LogsPath(false)))
                            ? !coreFolder.empty()
                            : !Paths::PrepareLogFolder(false, folder.toStdString()).empty();
    // The exception ends in SetupCorvantiLogger, which keeps its text and goes on without a file
    // sink.
    if (!usable)
        spdlog::throw_spdlog_ex("its folder " + folder.toStdString() + " is not usable");
    // The defaults count the files kept, the current one included.
    const auto rolled = static_cast<std::size_t>(rotation.backups > 1 ? rotation.backups - 1 : 0);
    // The sink counts only the rolled files: backups 5 becomes 4 beside the current file, while 1
    // and 0 both become 0.
    auto sink = std::make_shared<AgeRotatingFileSink>(path.toStdString(), rotation.maxFileBytes, rolled, rotation.maxAge);
    sink->set_pattern(kFilePattern);
    return sink;
}

void SetupCoreLog(const LogRotation& rotation, const std::string& folder)
{
    namespace Logging = corvanti::Core::Logging;
    if (folder.empty()) {
        spdlog::error("core log folder {} is not usable", corvanti::Settings::Paths::LogsPath(false));
    } else {
        Logging::AddWriter(Logging::CreateRotatingFileWriter(folder, kCoreLogBase, kCoreLogExtension,
                                                             CoreLogMaxSize(rotation), rotation.backups),
                           0);
    }
    // Level 3 is info in the table of LogLevelsForName; the separator is logged at that same
    // level, so it passes. FollowLogLevel replaces the level when it runs.
    Logging::SetLevel(3, 0);
    Logging::Logger(__PRETTY_FUNCTION__, 0).Log(3, "%s", kSeparator);
}

void FollowLogLevel(const QVariant& value)
{
    const QString name = value.toString();
    // Reports the name as it was given, even when it is unknown and the levels applied are those
    // of info.
    spdlog::info("log level changed to {}", name);
    const LogLevels levels = LogLevelsForName(name);
    // Relaxed order will do here, as no other data is published along with the mask.
    guiLogLevel.store(levels.guiMask, std::memory_order_relaxed);
    corvanti::Core::Logging::SetLevel(levels.coreLevel, 0);
}

} // namespace

LogRotation LogRotationFromDefaults(const UserDefaults& defaults)
{
    LogRotation rotation{};
    const qint64 sizeKb = defaults.integerForKey(QStringLiteral("logrotate_size_kb"));
    // A size of 500 gives 500,000 bytes, since the factor is 1000 and not 1024. Zero or less
    // becomes the largest size_t, which serves as no limit.
    rotation.maxFileBytes = sizeKb > 0 ? static_cast<std::size_t>(sizeKb) * 1000 : std::numeric_limits<std::size_t>::max();
    const double ageSeconds = defaults.doubleForKey(QStringLiteral("logrotate_time_h")) * 3600.0;
    // The cap comes before the cast because converting a double too large for long long is
    // undefined. 24 hours give 86400 seconds; a negative number or NaN fails the comparison and
    // gives 0.
    rotation.maxAge = std::chrono::seconds(ageSeconds > 0 ? static_cast<long long>(std::min(ageSeconds, kMaxAgeSeconds)) : 0);
    rotation.backups = std::clamp(defaults.integerForKey(QStringLiteral("logrotate_backups")), 0, kMaxBackups);
    return rotation;
}

// Capping before the cast keeps the result positive: the unlimited size becomes 2147483647, while
// 500,000 passes unchanged.
int CoreLogMaxSize(const LogRotation& rotation)
{
    constexpr std::size_t kLargest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(rotation.maxFileBytes, kLargest));
}

QString AppLogFolder(const QString& productLogFolder, const QString& executableName)
{
    // cleanPath drops a trailing slash, without which path() below would return the folder itself
    // and not its parent. For "/x/state/corvanti/" and the executable "tool" the result is
    // "/x/state/tool"; "Corvanti" in any case keeps "/x/state/corvanti".
    const QString folder = QDir::cleanPath(productLogFolder);
    if (executableName.compare(QLatin1String("corvanti"), Qt::CaseInsensitive) == 0)
        return folder;
    return QFileInfo(folder).path() + QLatin1Char('/') + executableName;
}

QString AppLogFilePath()
{
    const QString name = ExecutableName();
    return AppLogFolder(QString::fromStdString(corvanti::Settings::Paths::LogsPath(false)), name) + QLatin1Char('/') + name + QStringLiteral(".log");
}

void SetupCorvantiLogger(UserDefaults& defaults, QObject* observer)
{
    const LogRotation rotation = LogRotationFromDefaults(defaults);

    // GetLogs makes the user's log folder (private to the user) and refuses a folder that
    // belongs to somebody else.
    const std::string coreFolder = corvanti::Settings::Paths::GetLogs(false);
    std::vector<spdlog::sink_ptr> sinks;
    // The final false turns spdlog's formatting off, so the system log receives the bare message
    // without a pattern.
    sinks.push_back(std::make_shared<spdlog::sinks::syslog_sink_mt>(ExecutableName().toStdString(), LOG_PID, LOG_USER, false));
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    std::string fileProblem;
    try {
        sinks.push_back(MakeFileSink(rotation, coreFolder));
    } catch (const spdlog::spdlog_ex& error) {
        fileProblem = error.what();
    }
    auto logger = std::make_shared<BoundedLogger>(std::string(), sinks.begin(), sinks.end());
    // Only the mask decides what is written; every line is in its file when the call returns.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);

    spdlog::info(kSeparator);
    // Reported only now because the new logger must be the default one for the message to reach
    // the system log and console sinks.
    if (!fileProblem.empty())
        spdlog::error("log file {} not opened: {}", AppLogFilePath(), fileProblem);

    SetupCoreLog(rotation, coreFolder);
    defaults.observe(QStringLiteral("loglevel"), observer, &FollowLogLevel);
}
