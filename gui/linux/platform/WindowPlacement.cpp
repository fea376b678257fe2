#include "platform/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available)
{
    const QPoint centred(mainFrame.x() + (mainFrame.width() - frameSize.width()) / 2,
                         mainFrame.y() + (mainFrame.height() - frameSize.height()) / 2);
    const int x = std::max(available.left(), std::min(centred.x(), available.right() + 1 - frameSize.width()));
    const int y = std::max(available.top(), std::min(centred.y(), available.bottom() + 1 - frameSize.height()));
    return QPoint(x, y);
}

void placeOverMainWindow(QWidget& window)
{
    QWidget* main = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = main ? main->screen() : window.screen();
    if (!screen)
        return;
    // Before its first showing the window has no frame yet: the main window's stands in for it.
    const QSize decoration = main ? main->frameGeometry().size() - main->geometry().size() : QSize(0, 0);
    const QRect over = main ? main->frameGeometry() : screen->availableGeometry();
    window.move(centredOverMainWindow(over, window.size() + decoration, screen->availableGeometry()));
}
