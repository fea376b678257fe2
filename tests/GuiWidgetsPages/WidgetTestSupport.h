#pragma once

#include "BridgeTestSupport.h"
#include "OpenedUrls.h"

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
