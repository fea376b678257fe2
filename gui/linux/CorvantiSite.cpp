/*
 * Builds the service's web addresses from configured bases and fixed paths, and hands them to the
 * desktop. The page openers pass through openUrl, which joins address and query and drops what is
 * not absolute, then openExternal, which reports a failure, and tryOpenExternal, which makes the
 * attempt. The opener and the failure notice are shared by the whole process and are not locked.
 */
#include "CorvantiSite.h"

#include "logging/GuiLog.h"
#include "text/StringExtras.h"
#include "settings/WebSiteSettings.h"

#include <QDesktopServices>

namespace {

CorvantiSite::Opener& CurrentOpener()
{
    // Created on first use and returned by reference, so setOpener can assign to it; it starts
    // empty, which selects the desktop's opener.
    static CorvantiSite::Opener opener;
    return opener;
}

CorvantiSite::FailureNotice& CurrentFailureNotice()
{
    static CorvantiSite::FailureNotice notice;
    return notice;
}

QString WebSiteAddress(const char* path)
{
    return WebSiteSettings::WebSiteURL() + QLatin1String(path);
}

QString CampaignQuery()
{
    // Just the source is encoded, as it comes from the settings; the rest is literal text already
    // in query form.
    return QStringLiteral("utm_source=") + urlEncoded(WebSiteSettings::UtmSource()) +
           QStringLiteral("&utm_medium=software&utm_campaign=softwaretracking");
}

} // namespace

QUrl CorvantiSite::loginUserURL()
{
    // Strict parsing makes a malformed address an invalid QUrl instead of quietly correcting it.
    return QUrl(WebSiteAddress("/account/mac"), QUrl::StrictMode);
}

QUrl CorvantiSite::registerUserURL()
{
    return QUrl(WebSiteAddress("/registration/mac"), QUrl::StrictMode);
}

QUrl CorvantiSite::resetPaswordURL()
{
    return QUrl(WebSiteAddress("/recovery/mac"), QUrl::StrictMode);
}

std::optional<QString> CorvantiSite::queryFromEmail(const QString& email)
{
    if (!isValidEmailAddress(email))
        return std::nullopt;
    return QStringLiteral("email=") + urlEncoded(email);
}

void CorvantiSite::openURL(const QUrl& url, const QString& email)
{
    // The encoded form keeps percent escapes intact for the strict parse in openUrl. An invalid
    // e-mail address yields no query, and the page is still opened.
    openUrl(QString::fromUtf8(url.toEncoded()), queryFromEmail(email));
}

void CorvantiSite::openUrl(const std::optional<QString>& text, const std::optional<QString>& query)
{
    const std::optional<QString> address = join(text, query, QStringLiteral("?"));
    if (!address)
        return;
    // Only an absolute address names something that the desktop can open.
    const QUrl url(*address, QUrl::StrictMode);
    // "/download.html" alone is a valid URL but a relative one, so it stops here without a log
    // entry or failure notice.
    if (url.isValid() && !url.isRelative())
        openExternal(url);
}

void CorvantiSite::contactSupport()
{
    openUrl(WebSiteAddress("/contacts/"), CampaignQuery());
}

void CorvantiSite::openHelp()
{
    openUrl(WebSiteSettings::UserGuideURL() + QStringLiteral("/user-guides/corvanti-mac.html"), std::nullopt);
}

void CorvantiSite::downloadApp()
{
    openUrl(WebSiteAddress("/download.html"), std::nullopt);
}

void CorvantiSite::openExternal(const QUrl& url)
{
    // The notice is tested before the call because calling an empty std::function throws.
    if (!tryOpenExternal(url) && CurrentFailureNotice())
        CurrentFailureNotice()(url);
}

bool CorvantiSite::tryOpenExternal(const QUrl& url)
{
    const bool opened = CurrentOpener() ? CurrentOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        CVLogError("cannot open {}", url.toString());
    return opened;
}

void CorvantiSite::setOpener(Opener opener)
{
    CurrentOpener() = std::move(opener);
}

void CorvantiSite::setFailureNotice(FailureNotice notice)
{
    CurrentFailureNotice() = std::move(notice);
}
