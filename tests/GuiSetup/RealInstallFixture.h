#pragma once

// The fixture of the tests against a real dpkg database in a scratch root, with our administrator
// helper run directly (the tests run as root) or through pkexec as an ordinary user.
#include "SetupTestSupport.h"

#include "Alerts.h"
#include "text/Localizer.h"
#include "pages/CVSplashPageController.h"
#include "wizard/CVSetupSystem.h"
#include "wizard/DXHelper.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// The helper built for the tests, which also takes scratch places; the installed one does not.
inline const QString kBuiltHelper = QStringLiteral(CORVANTI_ADMIN_PROGRAM);
inline const QString kInstalledHelper = QStringLiteral(CORVANTI_INSTALLED_ADMIN_PROGRAM);

class RealInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installs into a scratch root with administrator rights";
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(m_temp.path()).constData(), 0755), 0);
        m_root = m_temp.path() + QStringLiteral("/root");
        m_resources = m_temp.path() + QStringLiteral("/resources");
        ASSERT_TRUE(MakeDpkgRoot(m_root));
        ASSERT_TRUE(QDir().mkpath(m_resources));
        ASSERT_EQ(::chmod(QFile::encodeName(m_resources).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_root).constData(), 0755), 0);
        // The application runs only a helper that root alone can change, wherever the build is.
        ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/bin")));
        ASSERT_TRUE(QFile::copy(kBuiltHelper, m_helper));
        ASSERT_EQ(::chmod(QFile::encodeName(m_helper).constData(), 0755), 0);
        DXHelper::setDpkgRoot(m_root);
        DXHelper::setResourceFolder(m_resources);
    }
    void TearDown() override
    {
        DXHelper::setDpkgRoot(QString());
        DXHelper::setResourceFolder(QString());
    }

    // The application carries "corvanti-daemon" of this version (with its .deb when withFile).
    void Carry(const QString& version, bool withFile = true)
    {
        QString deb;
        if (withFile) {
            QString why;
            deb = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti-daemon"), version, &why);
            ASSERT_FALSE(deb.isEmpty()) << why.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(CarryPackage(QStringLiteral("daemon"), QStringLiteral("corvanti-daemon"),
                                             QStringLiteral("corvanti-daemon_%1_all").arg(version), version, deb));
    }

    // The application carries the package id (of deb, when given) among its resources as file.deb,
    // under the name key of "Installers".
    void CarryPackage(const QString& key, const QString& id, const QString& file, const QString& version, const QString& deb)
    {
        m_installers[key] = QJsonObject{ { "id", id }, { "version", version }, { "name", file } };
        ASSERT_TRUE(ScratchWrite(m_resources + QStringLiteral("/Info.json"),
                                 QJsonDocument(QJsonObject{ { "Installers", m_installers } }).toJson()));
        if (!deb.isEmpty()) {
            QFile::remove(CarriedPath(file));
            ASSERT_TRUE(QFile::copy(deb, CarriedPath(file)));
        }
        DXHelper::setResourceFolder(m_resources);
        DXHelper::setDpkgRoot(m_root);   // a new start reads the receipts afresh
    }
    // A root-owned file that must never reach the caller: it stands for /etc/shadow.
    QString MakeSecret()
    {
        const QString secret = m_temp.path() + QStringLiteral("/secret");
        EXPECT_TRUE(ScratchWrite(secret, "root:SECRET-HASH:19000:0:99999:7:::\n"));
        EXPECT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        return secret;
    }
    QString CarriedPath(const QString& file) const { return m_resources + QLatin1Char('/') + file + QStringLiteral(".deb"); }

    QString InstalledVersion(const QString& package)
    {
        QProcess query;
        query.start(QStringLiteral("/usr/bin/dpkg-query"),
                    { QStringLiteral("--root=") + m_root, QStringLiteral("-W"), QStringLiteral("-f"),
                      QStringLiteral("${Status} ${Version}"), package });
        query.waitForFinished(30000);
        const QString text = QString::fromUtf8(query.readAllStandardOutput());
        return text.startsWith(QStringLiteral("install ok installed ")) ? text.section(QLatin1Char(' '), 3) : QString();
    }

    struct Start
    {
        bool done = false;
        bool quit = false;
        QList<CVAlert::Shown> alerts;
    };
    Start RunSetup(const QStringList& launcher)
    {
        Start start;
        CVAlert::Script alerts;
        CVSplashPageController splash(nullptr);
        splash.setSetupSystem(std::make_shared<DXSetupSystem>(launcher, m_helper));
        splash.setQuitAction([&start] { start.quit = true; });
        splash.showSetup();
        const QString done = Localizer::localizedStringForKey(QStringLiteral("setup-done"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return start.quit || (start.done = splash.statusText() == done); }, 120000));
        start.alerts = alerts.shown();
        return start;
    }

    QTemporaryDir m_temp;
    QString m_root;
    QString m_resources;
    QString m_helper = m_temp.path() + QStringLiteral("/bin/corvanti-admin");
    QJsonObject m_installers;
};

// A launcher that refuses: any permission asked for through it fails.
inline const QStringList kRefusingLauncher{ QStringLiteral("/bin/false") };
