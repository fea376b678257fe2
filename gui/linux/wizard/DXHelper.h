#pragma once

#include "wizard/DXAuthorization.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The application's work outside the process: Debian's package database (an installed package is
// a receipt), the packages that the resource folder carries ("Installers" of Info.json: name ->
// {"id": Debian package, "version", "name": the .deb file without its extension}), privileged runs
// of our administrator helper on the strength of a DXAuthorization, and tools run as the user with
// their output captured. Every log line starts with "setup: ".
class DXHelper
{
public:
    DXHelper() = delete;

    static constexpr qsizetype KeptOutputBytes = 4096;

    // dpkg's administrative root ("" for the machine's own) and the resource folder ("" for the
    // program's own); tests point them at scratch folders, which the helper built for the tests
    // is told of. Changing either forgets what was read from it.
    static void setDpkgRoot(const QString& root);
    static QString dpkgRoot();
    static void setResourceFolder(const QString& folder);
    static QString resourceFolder();

    // Privileged runs through the helper; result codes: 0 success, 1 the privileged launch failed
    // (pkexec refused), 2 no package file, else the tool's exit status or minus its signal (125:
    // the helper refused). The helper installs only packages of the resource folder that
    // "Installers" names and runs the scripts only from their fixed places.
    static int installPackageWithPath(const QString& path, const DXAuthorization& authorization);
    // The old driver's removal script among the resources (result 42: a restart is needed).
    static int runDriverRemovalScript(const DXAuthorization& authorization);
    // The local service's "uninstall.sh", where its package puts it.
    static int runServiceUninstallScript(const DXAuthorization& authorization);
    // Removes the client's own Debian package ("corvanti").
    static int removeClientPackage(const DXAuthorization& authorization);

    // What the tool wrote to its standard output, run as the user; empty on failure.
    static QByteArray outputOfTaskAtPath(const QString& path, const QStringList& arguments);
    // The folder where the output is captured: "com.norwyn.corvanti.<uid>" in the temporary folder.
    static QString captureFolder();

    // The receipt's info ({"pkg-version": the installed version}) or nothing when not installed.
    static std::optional<QJsonObject> packageInfoByID(const QString& identifier);
    // The list of installed packages is read once per process (again after a failed read).
    static bool isPackageInstalledWithID(const QString& identifier);
    // The Debian package that a receipt identifier stands for.
    static QString debianPackageName(const QString& identifier);

    static std::optional<QJsonObject> installerForCorvantiPackage(const QString& name);
    // True when the carried version is not newer than the installed one (by Debian's rules).
    static bool isCorvantiPackageInstalled(const QString& name);
    // The carried .deb of the package; empty when there is none.
    static QString bundledPackagePath(const QString& name);
    static bool installCorvantiPackage(const QString& name, const DXAuthorization& authorization);

private:
    // The output, or nothing when the tool could not be run.
    static std::optional<QByteArray> captureOutputOfTask(const QString& path, const QStringList& arguments);
    static int runPrivileged(const QStringList& arguments, const DXAuthorization& authorization);
};
