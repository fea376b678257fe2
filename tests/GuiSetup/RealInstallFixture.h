#pragma once

// The fixture of the tests against a real dpkg database in a scratch root, with our administrator
// helper run directly (the tests run as root) or through pkexec as an ordinary user.
#include "SetupTestSupport.h"

#include "Alerts.h"
#include "Localizer.h"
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

inline const QString kHelper = QStringLiteral(CORVANTI_ADMIN_PROGRAM);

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
        DXHelper::setDpkgRoot(m_root);
    }
    void TearDown() override
    {
        DXHelper::setDpkgRoot(QString());
        DXHelper::setResourceFolder(QString());
    }

    // The application carries "corvanti-daemon" of this version (with its .deb when withFile).
    void Carry(const QString& version, bool withFile = true)
    {
        const QString file = QStringLiteral("corvanti-daemon_%1_all").arg(version);
        const QJsonObject entry{ { "id", "corvanti-daemon" }, { "version", version }, { "name", file } };
        QFile info(m_resources + QStringLiteral("/Info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QJsonDocument(QJsonObject{ { "Installers", QJsonObject{ { "daemon", entry } } } }).toJson());
        info.close();
        if (withFile) {
            QString why;
            const QString deb = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti-daemon"), version, &why);
            ASSERT_FALSE(deb.isEmpty()) << why.toStdString();
            QFile::remove(m_resources + QLatin1Char('/') + file + QStringLiteral(".deb"));
            ASSERT_TRUE(QFile::copy(deb, m_resources + QLatin1Char('/') + file + QStringLiteral(".deb")));
        }
        DXHelper::setResourceFolder(m_resources);
        DXHelper::setDpkgRoot(m_root);   // a new start reads the receipts afresh
    }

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
        splash.setSetupSystem(std::make_shared<DXSetupSystem>(launcher, kHelper));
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
};

// A launcher that refuses: any permission asked for through it fails.
inline const QStringList kRefusingLauncher{ QStringLiteral("/bin/false") };
