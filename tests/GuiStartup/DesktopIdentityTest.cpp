// The program as the desktop sees it: the launcher's id and the windows' icon.

#include "platform/DesktopIdentity.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(DesktopIdentity, LauncherIdAndIconOfEveryWindow)
{
    ApplyDesktopIdentity(*qApp);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.norwyn.corvanti"));
    // The launcher file carries the same id, so the shell finds it from the window.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/../gui/desktop/com.norwyn.corvanti.desktop")));

    QWidget window;
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // No icon theme here holds it: the picture comes from the resource folder, at every size.
    for (int size : {16, 48, 256}) {
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.width(), size);
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << "an empty picture at " << size;
    }
}

}  // namespace
