#pragma once

#include <QString>

// What a "loglevel" name sets: the application's mask (error 1, warning 2, info 4, debug 8,
// verbose 16) and the shared runtime's level (0 off to 5 verbose).
struct LogLevels
{
    int guiMask;
    int coreLevel;

    bool operator==(const LogLevels& other) const { return guiMask == other.guiMask && coreLevel == other.coreLevel; }
};

// Case-sensitive; an unknown or empty name means info.
LogLevels LogLevelsForName(const QString& name);
