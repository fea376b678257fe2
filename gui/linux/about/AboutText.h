#pragma once

#include <QString>

// The About window's version text: "<Version> <short version> (<build>)", and a second line
// "Server version <version>" once the server's version is known (not empty).
QString AboutVersionText(const QString& versionWord, const QString& shortVersion, const QString& build,
                         const QString& serverVersion);
