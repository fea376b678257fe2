#include "controls/CVProgress.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>

namespace {

// A picture whose only red quarter is the top-left one.
QImage QuarterImage()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
    return image;
}

QTimer* OnlyTimer(CVProgress& progress)
{
    const auto timers = progress.findChildren<QTimer*>();
    return timers.size() == 1 ? timers.front() : nullptr;
}

// One tick of the view's own timer, as the event loop would deliver it.
void Tick(QTimer* timer)
{
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

TEST(Progress, EachTickTurnsAQuarterClockwise)
{
    CVProgress progress;
    progress.setProgressImage(QuarterImage());
    progress.resize(40, 40);
    progress.start();
    QTimer* timer = OnlyTimer(progress);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 250);

    // Where the red quarter is after each tick: top-left, top-right, bottom-right, bottom-left.
    const QPoint redAt[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    for (int tick = 0; tick < 5; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(progress.angle(), tick % 4);
        const QImage shot = progress.grab().toImage();
        for (const QPoint& point : {QPoint(10, 10), QPoint(30, 10), QPoint(30, 30), QPoint(10, 30)}) {
            const QColor expected = point == redAt[tick] ? QColor(Qt::red) : QColor(Qt::white);
            EXPECT_EQ(shot.pixelColor(point), expected) << point.x() << "," << point.y();
        }
        Tick(timer);
    }
}

TEST(Progress, StartTwiceRunsOneTimerStopHidesAndRestartRuns)
{
    CVProgress progress;
    progress.hide();
    progress.start();
    progress.start();
    ASSERT_NE(OnlyTimer(progress), nullptr);
    EXPECT_TRUE(OnlyTimer(progress)->isActive());
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(progress.isAnimating());

    progress.stop();
    EXPECT_TRUE(progress.findChildren<QTimer*>().isEmpty());
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.isAnimating());
    progress.stop(); // stopping a stopped view is harmless

    progress.start();
    ASSERT_NE(OnlyTimer(progress), nullptr);
    EXPECT_TRUE(OnlyTimer(progress)->isActive());
    EXPECT_TRUE(progress.isVisible());
}

TEST(Progress, TicksOnlyWhileOnScreen)
{
    QWidget page;
    auto* progress = new CVProgress(&page);
    page.show();
    progress->start();
    ASSERT_NE(OnlyTimer(*progress), nullptr);
    EXPECT_TRUE(OnlyTimer(*progress)->isActive());

    // Its page leaves the screen: it stays animating, without a tick.
    page.hide();
    ASSERT_NE(OnlyTimer(*progress), nullptr);
    EXPECT_FALSE(OnlyTimer(*progress)->isActive());
    EXPECT_TRUE(progress->isAnimating());
    page.show();
    EXPECT_TRUE(OnlyTimer(*progress)->isActive());

    // Started while its page is away: it ticks once the page is back.
    progress->stop();
    page.hide();
    progress->start();
    ASSERT_NE(OnlyTimer(*progress), nullptr);
    EXPECT_FALSE(OnlyTimer(*progress)->isActive());
    page.show();
    EXPECT_TRUE(OnlyTimer(*progress)->isActive());
}

TEST(Progress, UsesTheSpinnerPictureAtItsSize)
{
    CVProgress progress;
    ASSERT_FALSE(progress.progressImage().isNull());
    EXPECT_EQ(progress.sizeHint(), QSize(32, 32));
}

} // namespace
