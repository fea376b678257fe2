#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;
class UserDefaults;

// The main window's frame kept across starts in the user defaults: its normal geometry and
// whether it was maximised.
namespace MainWindowGeometry {

inline constexpr QSize kDefaultSize{480, 640};
inline constexpr QSize kMinimumSize{400, 560};

// Where the window opens, given the saved frame (invalid when none was kept) and the screens'
// available areas, the primary screen first. The saved frame stays when its top strip, where
// the title bar is grabbed, lies on a screen; otherwise it is centred on the primary screen.
// The size never exceeds the chosen screen's nor falls below the minimum.
QRect restoredFrame(const QRect& saved, const QList<QRect>& screens);

// Minimum size, saved frame (or the default one) and maximised state onto the window.
void restore(QWidget& window, const UserDefaults& defaults);
void save(const QWidget& window, UserDefaults& defaults);

} // namespace MainWindowGeometry
