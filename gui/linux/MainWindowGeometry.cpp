#include "MainWindowGeometry.h"

#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The key's name stays as earlier versions wrote it.
const QString kGeometryKey = QStringLiteral("mainWindowFrame");
const QString kMaximizedKey = QStringLiteral("mainWindowMaximized");
// Enough of the title bar's width to grab it with the pointer.
constexpr int kGrabWidth = 24;

QSize Bounded(QSize size, const QRect& screen)
{
    size = size.expandedTo(MainWindowGeometry::kMinimumSize);
    return size.boundedTo(screen.size());
}

} // namespace

QRect MainWindowGeometry::restoredGeometry(const QRect& saved, const QList<QRect>& screens)
{
    const QRect primary = screens.isEmpty() ? QRect(QPoint(0, 0), kDefaultSize) : screens.first();
    if (saved.isValid()) {
        // The window manager puts the title bar above the contents.
        const QRect titleBar(saved.left(), saved.top() - kTitleBarHeight, saved.width(), kTitleBarHeight);
        for (const QRect& screen : screens) {
            const QRect visible = screen.intersected(titleBar);
            if (visible.width() >= kGrabWidth && visible.height() == kTitleBarHeight)
                return QRect(saved.topLeft(), Bounded(saved.size(), screen));
        }
    }
    QRect geometry(QPoint(), Bounded(saved.isValid() ? saved.size() : kDefaultSize, primary));
    geometry.moveCenter(primary.center());
    return geometry;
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
    const QVariant stored = defaults.valueForKey(kGeometryKey);
    const QRect saved = stored.canConvert<QRect>() ? stored.toRect() : QRect();
    window.setGeometry(restoredGeometry(saved, screens));
    if (defaults.boolForKey(kMaximizedKey))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void MainWindowGeometry::save(const QWidget& window, UserDefaults& defaults)
{
    defaults.setValue(kGeometryKey, window.normalGeometry());
    defaults.setValue(kMaximizedKey, window.isMaximized());
}
