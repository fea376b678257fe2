/*
 * Finds out which packages are installed and which are carried, and runs tools to change that.
 * Queries run dpkg-query as the user, with the output captured in an unnamed temporary file;
 * changes build a helper command and pass through runPrivileged(), which logs the outcome and
 * reduces it to one result code. The folders in use and two lazily filled caches live in one
 * process-wide state behind a mutex. That mutex is not recursive, so a function holding it must
 * not call another that takes it.
 */
#include "wizard/DXHelper.h"

#include "logging/GuiLog.h"
#include "Platform/ResourceFolder.h"
#include "wizard/DebianVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDpkgQuery = QStringLiteral("/usr/bin/dpkg-query");
// Compared with the whole status text, so a package that was removed but left its configuration
// ("deinstall ok config-files") does not count as installed.
const QByteArray kInstalled = QByteArrayLiteral("install ok installed");

QString ProgramResourceFolder()
{
    return QString::fromStdString(corvanti::Platform::ResourceFolder());
}

// The mutex guards all the other fields. An empty optional means not read yet, which differs from
// a list that was read and found empty.
struct HelperState
{
    std::mutex mutex;
    QString dpkgRoot;
    QString resourceFolder = ProgramResourceFolder();
    // Tells a folder set by setResourceFolder() from the program's own; the helper is told of the
    // folder in the first case alone.
    bool resourceFolderChosen = false;
    std::optional<QJsonObject> installers;
    std::optional<QSet<QString>> receipts;
};

HelperState& State()
{
    // Built on first use, which C++ makes safe when several threads arrive together.
    static HelperState state;
    return state;
}

QStringList RootArguments(const QString& root)
{
    // dpkg-query takes the root as one word, "--root=/x", unlike the helper's two separate words
    // below.
    return root.isEmpty() ? QStringList() : QStringList{ QStringLiteral("--root=") + root };
}

// The scratch places of the tests, in the form of the helper built for them.
QStringList HelperPlaceArguments()
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    QStringList arguments;
    if (!state.dpkgRoot.isEmpty())
        arguments << QStringLiteral("--root") << state.dpkgRoot;
    if (state.resourceFolderChosen)
        arguments << QStringLiteral("--resources") << state.resourceFolder;
    return arguments;
}

// The capture folder, made private to this user; false (with the reason) when it cannot be made
// or when what stands at its place is not a folder of ours that nobody else may enter.
bool MakeCaptureFolder(const QString& folder, QString& problem)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        problem = QStringLiteral("cannot make its parent");
        return false;
    }
    // A folder left from an earlier run is accepted here, and the checks below decide whether it
    // may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link standing at this place fails the folder
    // test even if it points to a good folder.
    if (::lstat(path.constData(), &info) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The mask covers the rights of group and others: 0700 & 077 is 0 and passes, 0755 & 077 is
    // 055 and is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        problem = QStringLiteral("not a private folder of this user");
        return false;
    }
    return true;
}

// Reads the whole file from its start.
QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    // Output written through this same open file leaves its offset at the end, so without going
    // back the read would find nothing.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return bytes;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again; the end of the file or another error
        // returns what has been read so far.
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return bytes;
    }
}

// dpkg-query's "<status>\t<package>" lines: the installed packages, or nothing (with why) for
// output that is empty or not of that form.
std::optional<QSet<QString>> ParseReceipts(const QByteArray& output, QString& why)
{
    if (output.isEmpty()) {
        why = QStringLiteral("empty output");
        return std::nullopt;
    }
    QSet<QString> receipts;
    for (const QByteArray& line : output.split('\n')) {
        // The newline that ends the last line makes split() give one more, empty piece.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // One malformed line rejects the whole output, so a partial list is not taken for the full
        // one.
        if (fields.size() != 2) {
            why = QStringLiteral("unreadable line '%1'").arg(QString::fromUtf8(line.left(200)));
            return std::nullopt;
        }
        // Packages in another state are valid lines, but are left out of the set.
        if (fields[0] == kInstalled)
            receipts.insert(QString::fromUtf8(fields[1]));
    }
    return receipts;
}

} // namespace

void DXHelper::setDpkgRoot(const QString& root)
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.dpkgRoot = root;
    // The cached list belongs to the old root; it is dropped under the same lock, so no reader
    // sees the new root with the old list.
    state.receipts.reset();
}

QString DXHelper::dpkgRoot()
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.dpkgRoot;
}

void DXHelper::setResourceFolder(const QString& folder)
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.resourceFolderChosen = !folder.isEmpty();
    state.resourceFolder = state.resourceFolderChosen ? folder : ProgramResourceFolder();
    state.installers.reset();
}

QString DXHelper::resourceFolder()
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.resourceFolder;
}

// Returns 1 when the helper was not reached, else the code that DXResultCode() makes of its end.
// The helper's output goes to the log in either case, as an error or as information.
int DXHelper::runPrivileged(const QStringList& arguments, const DXAuthorization& authorization)
{
    // The name is for the log alone; the helper still receives "install-package".
    const QString tool = arguments.value(0) == QLatin1String("install-package") ? QStringLiteral("installer") : arguments.value(0);
    const DXAuthorization::Run run = authorization.run(arguments, KeptOutputBytes);
    if (!run.launched) {
        CVLogError("setup: AuthorizationExecuteWithPrivileges failed with {}", run.launchStatus);
        if (!run.output.isEmpty())
            CVLogError("setup: log:\n{}", run.output.toStdString());
        return 1;
    }
    const int status = run.process.waitStatus;
    if (run.process.waitFailed || !DXExitedWithZero(status)) {
        // The raw wait status, not the exit code: on Linux an exit with 2 shows as 0x200.
        CVLogError("setup: {}[{}] failed with - 0x{:x}", tool, run.process.pid, unsigned(status));
        CVLogError("setup: log:\n{}", run.output.toStdString());
    } else {
        CVLogInfo("setup: log:\n{}", run.output.toStdString());
    }
    return DXResultCode(run.process);
}

int DXHelper::installPackageWithPath(const QString& path, const DXAuthorization& authorization)
{
    const QFileInfo file(path);
    CVLogInfo("setup: packages path: {}", file.absolutePath());
    // Settled before the privileged run, so a missing file does not bring up a password question.
    // An empty path is tested by itself.
    if (path.isEmpty() || !file.exists()) {
        CVLogError("setup: unable to find package: {}", file.fileName());
        return 2;
    }
    CVLogInfo("setup: installing package: {}", file.fileName());
    // The helper's word order is the command, then the scratch places if there are any, then the
    // package. The path is absolute, so it does not depend on the folder the helper runs in.
    return runPrivileged(QStringList{ QStringLiteral("install-package") } + HelperPlaceArguments() +
                             QStringList{ file.absoluteFilePath() },
                         authorization);
}

int DXHelper::runDriverRemovalScript(const DXAuthorization& authorization)
{
    const QStringList arguments = QStringList{ QStringLiteral("remove-driver") } + HelperPlaceArguments();
    // commandLine() joins the same launcher, helper and arguments that run() starts, so the log
    // shows the real command, though without quoting.
    CVLogInfo("setup: executing: `{}`", authorization.commandLine(arguments));
    return runPrivileged(arguments, authorization);
}

int DXHelper::runServiceUninstallScript(const DXAuthorization& authorization)
{
    const QStringList arguments = QStringList{ QStringLiteral("uninstall-service") } + HelperPlaceArguments();
    CVLogInfo("setup: executing: `{}`", authorization.commandLine(arguments));
    return runPrivileged(arguments, authorization);
}

int DXHelper::removeClientPackage(const DXAuthorization& authorization)
{
    const QStringList arguments = QStringList{ QStringLiteral("remove-client") } + HelperPlaceArguments();
    CVLogInfo("setup: executing: `{}`", authorization.commandLine(arguments));
    return runPrivileged(arguments, authorization);
}

QString DXHelper::captureFolder()
{
    // The user id in the name keeps users who share one temporary folder apart; a folder of
    // another user would fail the ownership check.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("com.norwyn.corvanti.%1").arg(::getuid()));
}

QByteArray DXHelper::outputOfTaskAtPath(const QString& path, const QStringList& arguments)
{
    // A failed run and a tool that printed nothing look the same here; callers that must tell them
    // apart use captureOutputOfTask().
    return captureOutputOfTask(path, arguments).value_or(QByteArray());
}

// Gives nothing when the tool is missing, the capture file cannot be made or the start fails. A
// tool that started gives its output whatever its exit status, and an empty array if it wrote
// nothing.
std::optional<QByteArray> DXHelper::captureOutputOfTask(const QString& path, const QStringList& arguments)
{
    if (!QFileInfo::exists(path)) {
        CVLogError("setup: file not found: '{}', so it can not be launched", path);
        return std::nullopt;
    }
    const QString folder = captureFolder();
    QString problem;
    if (!MakeCaptureFolder(folder, problem)) {
        CVLogError("setup: Failed to create temporary directory '{}'. Error is {}", folder, problem);
        return std::nullopt;
    }
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/XXXXXXXX"));
    // mkostemp writes the chosen name over the X's in this buffer, which is why the array is not
    // const and why unlink below finds the right file. O_CLOEXEC keeps the descriptor itself from
    // passing into programs started meanwhile.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        CVLogError("setup: failed to create temporary file");
        return std::nullopt;
    }
    // The name goes at once: the open file is all the capture needs, and nothing is left behind.
    ::unlink(name.constData());
    const DXProcessRun run = DXRunToFile(QStringList{ path } + arguments, fd);
    std::optional<QByteArray> output;
    // Read before the close: with its name gone, the file vanishes with its last descriptor.
    if (run.started)
        output = ReadAll(fd);
    ::close(fd);
    return output;
}

QString DXHelper::debianPackageName(const QString& identifier)
{
    static const QHash<QString, QString> table{
        { QStringLiteral("com.norwyn.pkg.dornix-driver"), QStringLiteral("dornix-driver") },
        { QStringLiteral("com.norwyn.pkg.dornix.core"), QStringLiteral("dornix-core") },
        { QStringLiteral("com.norwyn.pkg.dornix.oem"), QStringLiteral("dornix-oem") },
    };
    // An identifier that is not in the table is returned as it is, so a Debian package name can be
    // passed directly.
    return table.value(identifier, identifier);
}

std::optional<QJsonObject> DXHelper::packageInfoByID(const QString& identifier)
{
    const QString package = debianPackageName(identifier);
    // The "--" ends the options, so a package name that begins with a dash is not read as one. The
    // answer has no newline, which leaves the version as the bare second field.
    const QByteArray output =
        outputOfTaskAtPath(kDpkgQuery, RootArguments(dpkgRoot()) +
                                           QStringList{ QStringLiteral("-W"), QStringLiteral("-f"),
                                                        QStringLiteral("${Status}\t${Version}"), QStringLiteral("--"), package });
    const QList<QByteArray> fields = output.split('\t');
    // Splitting empty output still gives one empty field, so fields[0] exists in the message
    // below.
    if (fields.size() != 2 || fields[0] != kInstalled) {
        const QString why = output.isEmpty() ? QStringLiteral("no such package")
                                             : QStringLiteral("status '%1'").arg(QString::fromUtf8(fields[0]));
        CVLogError("setup: unable to read info of package {} due to: {}", identifier, why);
        return std::nullopt;
    }
    return QJsonObject{ { QStringLiteral("pkg-version"), QString::fromUtf8(fields[1]) } };
}

// Answers from the cached list, filling it on the first call. The tool runs without the lock, so
// other threads are not held up by it; two first calls at once may each run the query.
bool DXHelper::isPackageInstalledWithID(const QString& identifier)
{
    HelperState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.receipts) {
        // A copy, to tell after the query whether the root was changed while the lock was free.
        const QString root = state.dpkgRoot;
        lock.unlock();
        const std::optional<QByteArray> output = captureOutputOfTask(
            kDpkgQuery, RootArguments(root) + QStringList{ QStringLiteral("-W"), QStringLiteral("-f"),
                                                           QStringLiteral("${Status}\t${Package}\n") });
        std::optional<QSet<QString>> receipts;
        QString why;
        if (!output) {
            CVLogError("setup: launching dpkg-query failed");
        } else {
            receipts = ParseReceipts(*output, why);
            if (!receipts)
                CVLogError("setup: unable to get packages list due to: {}", why);
        }
        lock.lock();
        // A list read from a root that is no longer set is not stored, though this call still
        // answers from it.
        if (state.dpkgRoot == root && receipts)
            state.receipts = receipts;
        // Nothing was cached, so the next call runs the query again.
        if (!receipts)
            return false;
        return receipts->contains(debianPackageName(identifier));
    }
    return state.receipts->contains(debianPackageName(identifier));
}

std::optional<QJsonObject> DXHelper::installerForCorvantiPackage(const QString& name)
{
    HelperState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Read once and kept until setResourceFolder() drops it. A missing or unreadable file gives an
    // empty object, which is kept as well, so each name is then unknown.
    if (!state.installers) {
        QFile file(QDir(state.resourceFolder).filePath(QStringLiteral("Info.json")));
        // At most 1 MiB (1 << 20 bytes) is read.
        const QJsonObject info = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(1 << 20)).object() : QJsonObject();
        state.installers = info.value(QLatin1String("Installers")).toObject();
        CVLogInfo("setup: known packages: {}", QString::fromUtf8(QJsonDocument(*state.installers).toJson(QJsonDocument::Compact)));
    }
    const QJsonValue entry = state.installers->value(name);
    if (!entry.isObject())
        return std::nullopt;
    return entry.toObject();
}

// Joins the carried entry with the installed version: "id" leads to the package, "version" is what
// it is compared with. The version is asked of dpkg-query each time and not taken from the cached
// list, so an installation made in this process is seen.
bool DXHelper::isCorvantiPackageInstalled(const QString& name)
{
    const QJsonObject entry = installerForCorvantiPackage(name).value_or(QJsonObject());
    const std::optional<QJsonObject> info = packageInfoByID(entry.value(QLatin1String("id")).toString());
    const QString bundled = entry.value(QLatin1String("version")).toString();
    const QJsonValue installed = info ? info->value(QLatin1String("pkg-version")) : QJsonValue();
    if (!installed.isString()) {
        CVLogInfo("setup: {} is not installed yet. Installing version {}", name, bundled);
        return false;
    }
    // An equal or newer installed version counts as current: carried 1.2 against installed 1.10 is
    // older by Debian's rules, as 2 is less than 10, and gives true.
    const bool current = compareDebianVersions(bundled, installed.toString()) <= 0;
    CVLogInfo("setup: {}: package version {}, version installed {}. {}.", name, bundled, installed.toString(),
              current ? "Skipping" : "Updating");
    return current;
}

QString DXHelper::bundledPackagePath(const QString& name)
{
    const std::optional<QJsonObject> entry = installerForCorvantiPackage(name);
    if (!entry)
        return {};
    const QString file = entry->value(QLatin1String("name")).toString();
    const QFileInfo path(QDir(resourceFolder()).filePath(file + QStringLiteral(".deb")));
    // The name is tested too, since an empty one would look for a file called just ".deb".
    return !file.isEmpty() && path.isFile() ? path.absoluteFilePath() : QString();
}

bool DXHelper::installCorvantiPackage(const QString& name, const DXAuthorization& authorization)
{
    const QString path = bundledPackagePath(name);
    if (path.isEmpty()) {
        // Looked up again for the message: a known package is logged by its file name, an unknown
        // one by the name that was asked for.
        const std::optional<QJsonObject> entry = installerForCorvantiPackage(name);
        CVLogError("setup: File '{}.deb' not found", entry ? entry->value(QLatin1String("name")).toString() : name);
        return false;
    }
    // The code from the run is reduced to success or not; the reason for a failure is in the log.
    return installPackageWithPath(path, authorization) == 0;
}
