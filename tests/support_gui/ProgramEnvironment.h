#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment in which a test starts the built program: its home and global-settings folder
// are the test's own, PATH is plain, and the sanitizers' options of the test are passed on. The
// caller adds the display (QT_QPA_PLATFORM or DISPLAY).
inline QProcessEnvironment ProgramEnvironment(const QString& home, const QString& preferencesFolder)
{
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("CORVANTI_PREFERENCES_DIR", preferencesFolder);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(name, qEnvironmentVariable(name));
    }
    return env;
}
