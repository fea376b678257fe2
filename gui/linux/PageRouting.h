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
    // The link came up moments ago and the service has not yet said how it stands with the
    // web service: an undecided state then means "not told yet", not "unreachable".
    bool awaitingServerStatus = false;
};

// The first matching row wins: no local service, upgrade, login request, logged in at the
// server, undecided while the service's first status is awaited or logged in less than 30 s
// ago (the splash page waits), otherwise no web service.
Page pageAfterSplash(const State& state);

// How long after the link came up (linkUpAt, absent once the service has spoken or the link is
// down) the service's first status is awaited before an undecided state counts as no web
// service. The splash page asks again every 1.5 s, so a service that never tells, or whose
// "no web service" changes nothing the library reports, leads there after 3 s.
constexpr int kServerStatusWaitMs = 3000;
bool awaitingServerStatus(const std::optional<QDateTime>& linkUpAt, const QDateTime& now);

// True when logged out, or logged in more than 30 s before `now`; false when logged in
// without a login date.
bool showOfflinePage(bool loggedIn, const std::optional<QDateTime>& loginDate, const QDateTime& now);

// A page controller's class name without its first 2 and last 14 characters
// ("CVLoginPageController" gives "Login"); "(null)" when there is no controller.
QString nameOf(const char* controllerClassName);

} // namespace PageRouting
