/*
 * Pure decisions about which page to show, made only from the values passed in, with no state kept
 * between calls. The two time predicates compute answers named like fields of State, and
 * pageAfterSplash weighs such a filled State in a fixed order of precedence.
 */
#include "PageRouting.h"

#include <cstring>

namespace PageRouting {

Page pageAfterSplash(const State& state)
{
    if (!state.daemonConnected)
        return Page::NoDaemon;
    if (state.upgradeRequired)
        return Page::Upgrade;
    if (state.loginRequested)
        return Page::Login;
    if (state.serverLoggedIn.value_or(false))
        return Page::Devices;
    // Only an absent state waits here; a definite "not logged in" goes on to the next test.
    if (!state.serverLoggedIn && state.awaitingServerStatus)
        return Page::Splash;
    if (!state.showOfflinePage)
        return Page::Splash;
    return Page::NoServer;
}

bool awaitingServerStatus(const std::optional<QDateTime>& linkUpAt, const QDateTime& now)
{
    if (!linkUpAt)
        return false;
    // A clock set back ends the wait rather than stretching it.
    const qint64 waited = linkUpAt->msecsTo(now);
    return waited >= 0 && waited < kServerStatusWaitMs;
}

bool showOfflinePage(bool loggedIn, const std::optional<QDateTime>& loginDate, const QDateTime& now)
{
    if (!loggedIn)
        return true;
    if (!loginDate)
        return false;
    return loginDate->msecsTo(now) > 30 * 1000;
}

QString nameOf(const char* controllerClassName)
{
    if (!controllerClassName)
        return QStringLiteral("(null)");
    const size_t length = std::strlen(controllerClassName);
    // Also keeps the unsigned subtraction below from wrapping: 16 characters or fewer give an
    // empty name.
    if (length <= 2 + 14)
        return QString();
    return QString::fromLatin1(controllerClassName + 2, int(length - 2 - 14));
}

} // namespace PageRouting
