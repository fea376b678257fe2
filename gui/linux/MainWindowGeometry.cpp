#include "MainWindowGeometry.h"

#include "UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QString kFrameKey = QStringLiteral("mainWindowFrame");
const QString kMaximizedKey = QStringLiteral("mainWindowMaximized");
// Enough of the title bar to grab it with the pointer.
constexpr int kGrabStrip = 24;

QSize Bounded(QSize size, const QRect& screen)
{
    size = size.expandedTo(MainWindowGeometry::kMinimumSize);
    return size.boundedTo(screen.size());
}

} // namespace

QRect MainWindowGeometry::restoredFrame(const QRect& saved, const QList<QRect>& screens)
{
    const QRect primary = screens.isEmpty() ? QRect(QPoint(0, 0), kDefaultSize) : screens.first();
    if (saved.isValid()) {
        const QRect strip(saved.topLeft(), QSize(saved.width(), std::min(saved.height(), kGrabStrip)));
        for (const QRect& screen : screens) {
            const QRect visible = screen.intersected(strip);
            if (visible.width() >= kGrabStrip && visible.height() >= std::min(strip.height(), kGrabStrip))
                return QRect(saved.topLeft(), Bounded(saved.size(), screen));
        }
    }
    QRect frame(QPoint(), Bounded(saved.isValid() ? saved.size() : kDefaultSize, primary));
    frame.moveCenter(primary.center());
    return frame;
}

void MainWindowGeometry::restore(QWidget& window, const UserDefaults& defaults)
{
    window.setMinimumSize(kMinimumSize);
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    // A value that is no rectangle (edited by hand, another version) counts as none.
    const QVariant stored = defaults.valueForKey(kFrameKey);
    const QRect saved = stored.canConvert<QRect>() ? stored.toRect() : QRect();
    window.setGeometry(restoredFrame(saved, screens));
    if (defaults.boolForKey(kMaximizedKey))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void MainWindowGeometry::save(const QWidget& window, UserDefaults& defaults)
{
    defaults.setValue(kFrameKey, window.normalGeometry());
    defaults.setValue(kMaximizedKey, window.isMaximized());
}
