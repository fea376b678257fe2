// The program as the desktop sees it: the launcher's id, its name and the windows' icon.

#include "Alerts.h"
#include "WhenShown.h"
#include "platform/DesktopIdentity.h"

#include <QApplication>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(DesktopIdentity, LauncherIdNameAndIconOfEveryWindow)
{
    ApplyDesktopIdentity(*qApp);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.norwyn.corvanti"));
    // The bundle's name, as the launcher spells it, rather than the executable's file name.
    EXPECT_EQ(ApplicationDisplayName(), QStringLiteral("Corvanti"));
    // Not Qt's display name, which the window system would append to every window's own title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QFile launcher(QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/../gui/desktop/com.norwyn.corvanti.desktop"));
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(launcher.readAll()).split(QLatin1Char('\n')).contains(QStringLiteral("Name=Corvanti")));
    QString alertTitle;
    {
        WhenShown<QMessageBox> answer([&alertTitle](QMessageBox* box) {
            alertTitle = box->windowTitle();
            box->done(0);
        });
        CVAlert::runOkAlertWithTitle(QStringLiteral("Title"), QStringLiteral("Text"));
    }
    EXPECT_EQ(alertTitle, QStringLiteral("Corvanti"));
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
