#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The router's decisions, apart from the pages that carry them out.
namespace PageRouting {

enum class Page { Splash, Login, NoServer, NoDaemon, Upgrade, Devices };

// What the page after the splash page depends on.
struct State
{
    bool daemonConnected = false;
    bool upgradeRequired = false;
    bool loginRequested = false;          // the model holds a login request, even an empty one
    std::optional<bool> serverLoggedIn;   // absent: the server state is undecided
    bool showOfflinePage = true;
};

// The first matching row wins: no local service, upgrade, login request, logged in at the
// server, logged in less than 30 s ago (the splash page waits), otherwise no web service.
Page pageAfterSplash(const State& state);

// True when logged out, or logged in more than 30 s before `now`; false when logged in
// without a login date.
bool showOfflinePage(bool loggedIn, const std::optional<QDateTime>& loginDate, const QDateTime& now);

// A page controller's class name without its first 2 and last 14 characters
// ("CVLoginPageController" gives "Login"); "(null)" when there is no controller.
QString nameOf(const char* controllerClassName);

} // namespace PageRouting
