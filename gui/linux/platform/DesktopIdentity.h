#pragma once

#include <QIcon>
#include <QString>

class QGuiApplication;

// How the desktop knows the program: the launcher it was started from (so the shell groups its
// windows under that entry), its name and the icon of every window.
inline constexpr const char* kDesktopAppId = "com.norwyn.corvanti";

// The installed theme's icon, else the one in the resource folder (a program run from its build).
QIcon ApplicationIcon();

// The program's name as its users know it (the alerts' title): the bundle's "CFBundleName", not
// the executable's file name. It is not made Qt's display name, which Qt would add to the end of
// every window title ("Corvanti - ann@example.org — Corvanti").
QString ApplicationDisplayName();

void ApplyDesktopIdentity(QGuiApplication& app);
