#pragma once

#include "BridgeTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// A further file of a test package: its absolute path once installed, its content, its mode.
struct TestPackageFile
{
    QString path;
    QByteArray content;
    int mode = 0644;
};

// Builds a small Debian package "name" of version into folder with one file under /usr/share/name
// and the further files; returns the .deb's path (empty on failure, with dpkg-deb's words in why).
inline QString BuildTestPackage(const QString& folder, const QString& name, const QString& version, QString* why = nullptr,
                                const QList<TestPackageFile>& files = {})
{
    const QString tree = folder + QStringLiteral("/tree-%1-%2").arg(name, version);
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QDir().mkpath(tree + QStringLiteral("/usr/share/") + name);
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    QFile content(tree + QStringLiteral("/usr/share/%1/version").arg(name));
    if (!control.open(QIODevice::WriteOnly) || !content.open(QIODevice::WriteOnly))
        return {};
    control.write(QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\nMaintainer: Tests <tests@example.invalid>\n"
                                 "Description: a package of the tests\n")
                      .arg(name, version)
                      .toUtf8());
    content.write(version.toUtf8() + "\n");
    control.close();
    content.close();
    for (const TestPackageFile& file : files) {
        QFile extra(tree + file.path);
        if (!QDir().mkpath(QFileInfo(extra).absolutePath()) || !extra.open(QIODevice::WriteOnly) ||
            extra.write(file.content) != file.content.size() || ::chmod(QFile::encodeName(extra.fileName()).constData(), file.mode) != 0)
            return {};
    }
    const QString deb = folder + QStringLiteral("/%1_%2_all.deb").arg(name, version);
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(QStringLiteral("/usr/bin/dpkg-deb"), { QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, deb });
    build.waitForFinished(60000);
    if (build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0) {
        if (why)
            *why = QString::fromLocal8Bit(build.readAll());
        return {};
    }
    return deb;
}

// An empty dpkg database under root, as dpkg --root expects it.
inline bool MakeDpkgRoot(const QString& root)
{
    const QString admin = root + QStringLiteral("/var/lib/dpkg");
    for (const char* sub : { "info", "updates", "triggers", "alternatives" })
        if (!QDir().mkpath(admin + QLatin1Char('/') + QLatin1String(sub)))
            return false;
    for (const char* file : { "status", "available" }) {
        QFile f(admin + QLatin1Char('/') + QLatin1String(file));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

inline bool ScratchWrite(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
