#pragma once

#include "text/Localizer.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A resource folder of the test's own: string tables written per language, the lookup pointed
// at it, and everything put back afterwards.
class LocalizerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Localizer::setResourceFolder(m_folder.path());
        Localizer::setCurrentLanguage(QStringLiteral("de"));
    }

    void TearDown() override
    {
        Localizer::setNativBundleLifetime(std::chrono::milliseconds(5000));
        Localizer::setResourceFolder(QStringLiteral(CORVANTI_RESOURCE_DIR));
        Localizer::setCurrentLanguage(QStringLiteral("en"));
    }

    // Writes "<language>.lproj/<table>.json" (made or replaced).
    void WriteTable(const QString& language, const QString& table, const QJsonObject& texts);
    void WriteInfo(const QJsonObject& info);
    QString Path(const QString& relative) const { return m_folder.filePath(relative); }

private:
    QTemporaryDir m_folder;
};
