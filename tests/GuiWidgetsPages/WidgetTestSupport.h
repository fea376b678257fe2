#pragma once

#include "CorvantiSite.h"
#include "controls/CVProgressIndicator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// Runs the event loop until done() holds or ms passed; true when it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Records every URL that the application opens instead of handing it to the desktop.
class OpenedUrls
{
public:
    OpenedUrls()
    {
        CorvantiSite::setOpener([this](const QUrl& url) { m_urls.append(QString::fromUtf8(url.toEncoded())); });
    }
    ~OpenedUrls() { CorvantiSite::setOpener(nullptr); }
    OpenedUrls(const OpenedUrls&) = delete;
    OpenedUrls& operator=(const OpenedUrls&) = delete;

    const QStringList& urls() const { return m_urls; }

private:
    QStringList m_urls;
};

// Stands in for the spinner: counts its starts and stops and shows itself as the spinner does.
class CountingIndicator : public CVProgressIndicator
{
public:
    using CVProgressIndicator::CVProgressIndicator;
    int starts = 0;
    int stops = 0;
    void start() override
    {
        ++starts;
        show();
    }
    void stop() override
    {
        ++stops;
        hide();
    }
};
