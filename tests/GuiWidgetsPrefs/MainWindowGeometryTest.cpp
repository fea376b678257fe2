// The main window opens where it was left, or centred when that place is on no screen.

#include "MainWindowGeometry.h"
#include "ScratchFolder.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <gtest/gtest.h>

#include <ostream>

using corvanti::test::ScratchFolder;

namespace {

// Two screens side by side: the right one begins at x 1920, where the left one ends. The left one
// comes first in the lists below that name a screen, which makes it the primary one.
const QRect kLeft(0, 0, 1920, 1050);
const QRect kRight(1920, 0, 1280, 1024);

struct GeometryCase
{
    const char* name;
    QRect saved;
    QList<QRect> screens;
    // A centred place follows from the size: 500 x 700 on the left screen gives x (1920 - 500) / 2
    // = 710 and y (1050 - 700) / 2 = 175. A size beyond the limits is clamped while its place is
    // kept.
    QRect expected;
};

// Saved and restored geometries are the contents' rectangles: the title bar lies above them.
const GeometryCase kGeometryCases[] = {
    {"nothing saved: the default size centred", QRect(), {kLeft}, QRect(720, 205, 480, 640)},
    {"on the primary screen: kept", QRect(100, 80, 500, 700), {kLeft, kRight}, QRect(100, 80, 500, 700)},
    {"on the second screen: kept", QRect(2000, 50, 500, 700), {kLeft, kRight}, QRect(2000, 50, 500, 700)},
    {"the second screen is gone: centred on the primary", QRect(2000, 50, 500, 700), {kLeft}, QRect(710, 175, 500, 700)},
    {"far off every screen", QRect(-5000, -5000, 500, 700), {kLeft, kRight}, QRect(710, 175, 500, 700)},
    {"title bar above the screen", QRect(100, -200, 500, 700), {kLeft}, QRect(710, 175, 500, 700)},
    {"contents at the screen's top: the title bar above it, centred", QRect(100, 0, 500, 700), {kLeft}, QRect(710, 175, 500, 700)},
    {"title bar cut by the screen's top: centred", QRect(100, 10, 500, 700), {kLeft}, QRect(710, 175, 500, 700)},
    {"title bar just on the screen: kept", QRect(100, 24, 500, 700), {kLeft}, QRect(100, 24, 500, 700)},
    {"title bar partly off the left edge: kept", QRect(-300, 40, 500, 700), {kLeft}, QRect(-300, 40, 500, 700)},
    {"only a sliver of the title bar: centred", QRect(1910, 40, 500, 700), {kLeft}, QRect(710, 175, 500, 700)},
    {"taller than the screen: shrunk", QRect(10, 40, 500, 3000), {kLeft}, QRect(10, 40, 500, 1050)},
    {"smaller than the minimum: grown", QRect(10, 40, 100, 100), {kLeft}, QRect(10, 40, 400, 560)},
    {"no screen at all: the default size", QRect(-5000, 0, 500, 700), {}, QRect(0, 0, 480, 640)},
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside GeometryCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* out)
{
    *out << c.name;
}

class RestoredGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P(RestoredGeometry, FollowsTheRule)
{
    const GeometryCase& c = GetParam();
    EXPECT_EQ(MainWindowGeometry::restoredGeometry(c.saved, c.screens), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RestoredGeometry, ::testing::ValuesIn(kGeometryCases));

// Every call opens the same file anew, so a test can write through one object and read through
// another, as two runs of the program would. The folder has to outlive the result.
std::unique_ptr<UserDefaults> MakeDefaults(const ScratchFolder& folder)
{
    return std::make_unique<UserDefaults>(
        std::make_unique<QSettings>(QString::fromStdString(folder / "defaults.ini"), QSettings::IniFormat));
}

TEST(MainWindowGeometry, ThePlaceLeftAtTheStopComesBackAtTheNextStart)
{
    ScratchFolder folder;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A place that restore() has to leave alone: 420 x 580 is above the 400 x 560 minimum, and 40
    // pixels from the screen's top leave room for the title bar.
    const QRect moved(screen.x() + 30, screen.y() + 40, 420, 580);
    {
        // The block stands for the first run: window and settings are destroyed at its end, so the
        // second run has just the file.
        auto defaults = MakeDefaults(folder);
        QMainWindow window;
        MainWindowGeometry::restore(window, *defaults);
        EXPECT_EQ(window.minimumSize(), MainWindowGeometry::kMinimumSize);
        window.setGeometry(moved);
        MainWindowGeometry::save(window, *defaults);
    }
    auto defaults = MakeDefaults(folder);
    QMainWindow window;
    MainWindowGeometry::restore(window, *defaults);
    EXPECT_EQ(window.geometry(), moved);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    window.setWindowState(Qt::WindowMaximized);
    MainWindowGeometry::save(window, *defaults);
    QMainWindow again;
    // `defaults` is still open here; QSettings objects on one file in the same process see each
    // other's changes.
    MainWindowGeometry::restore(again, *MakeDefaults(folder));
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST(MainWindowGeometry, AStoredValueThatIsNoRectangleOpensTheDefaultSize)
{
    ScratchFolder folder;
    // The key has to be the one restore() reads: under another name the result would be the same,
    // as nothing saved also gives the default size centred.
    MakeDefaults(folder)->setValue("mainWindowFrame", "not a rectangle");
    QMainWindow window;
    MainWindowGeometry::restore(window, *MakeDefaults(folder));
    EXPECT_EQ(window.geometry().size(), MainWindowGeometry::kDefaultSize);
    EXPECT_EQ(window.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

} // namespace
