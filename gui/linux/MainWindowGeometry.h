#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;
class UserDefaults;

// The main window's place kept across starts in the user defaults: its normal geometry (the
// contents' rectangle, without the window manager's frame) and whether it was maximised.
namespace MainWindowGeometry {

inline constexpr QSize kDefaultSize{480, 640};
inline constexpr QSize kMinimumSize{400, 560};

// Where the window's contents open, given the saved geometry (invalid when none was kept) and
// the screens' available areas, the primary screen first. The saved geometry stays when the
// title bar above it (taken as a strip of kTitleBarHeight) lies on a screen, over enough of
// its width to grab it; otherwise the window is centred on the primary screen. The size never
// exceeds the chosen screen's nor falls below the minimum.
inline constexpr int kTitleBarHeight = 24;
QRect restoredGeometry(const QRect& saved, const QList<QRect>& screens);

// Minimum size, saved geometry (or the default one) and maximised state onto the window.
void restore(QWidget& window, const UserDefaults& defaults);
void save(const QWidget& window, UserDefaults& defaults);

} // namespace MainWindowGeometry
