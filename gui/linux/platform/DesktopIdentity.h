#pragma once

#include <QIcon>

class QGuiApplication;

// How the desktop knows the program: the launcher it was started from (so the shell groups its
// windows under that entry) and the icon of every window.
inline constexpr const char* kDesktopAppId = "com.norwyn.corvanti";

// The installed theme's icon, else the one in the resource folder (a program run from its build).
QIcon ApplicationIcon();

void ApplyDesktopIdentity(QGuiApplication& app);
