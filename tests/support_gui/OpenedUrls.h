#pragma once

#include "CorvantiSite.h"

#include <QStringList>

// Records every URL that the application opens instead of handing it to the desktop.
class OpenedUrls
{
public:
    OpenedUrls()
    {
        CorvantiSite::setOpener([this](const QUrl& url) {
            m_urls.append(QString::fromUtf8(url.toEncoded()));
            return true;
        });
    }
    ~OpenedUrls() { CorvantiSite::setOpener(nullptr); }
    OpenedUrls(const OpenedUrls&) = delete;
    OpenedUrls& operator=(const OpenedUrls&) = delete;

    const QStringList& urls() const { return m_urls; }

private:
    QStringList m_urls;
};
