#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The service's web pages, opened in the user's default browser (or mail program). The base
// addresses come from WebSiteSettings. Main thread only.
class CorvantiSite
{
public:
    CorvantiSite() = delete;

    static QUrl loginUserURL();
    static QUrl registerUserURL();
    static QUrl resetPaswordURL();

    // "email=<encoded address>" for a valid e-mail address, otherwise nothing.
    static std::optional<QString> queryFromEmail(const QString& email);

    static void openURL(const QUrl& url, const QString& email);
    // The address, "?" and the query when both are present, else whichever is present; nothing
    // is opened when that is not a valid URL.
    static void openUrl(const std::optional<QString>& text, const std::optional<QString>& query);
    static void contactSupport();
    static void openHelp();
    static void downloadApp();

    // Every URL leaves the application here; tests put a recorder in place of the desktop's
    // opener. An empty function restores the desktop's. An opener returns whether the address
    // was taken; when it was not (no browser, nothing that handles it), the failure notice is
    // told, so that the user learns the address.
    using Opener = std::function<bool(const QUrl&)>;
    using FailureNotice = std::function<void(const QUrl&)>;
    static void openExternal(const QUrl& url);
    // The same without the failure notice, which speaks of web pages: whether the address was
    // taken, for a caller that tells the user itself.
    static bool tryOpenExternal(const QUrl& url);
    static void setOpener(Opener opener);
    static void setFailureNotice(FailureNotice notice);
};
