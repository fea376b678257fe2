/*
 * Drives and watches a running program from outside. Windows, focus, keys and stacking go through
 * short-lived tool processes (xdotool, xprop, xwininfo) whose text output is parsed here, while
 * the program's progress is read from its log file. The state kept between calls is the log path
 * and the process id, and the id must be set before any window can be found. Window ids travel as
 * decimal strings from the searches into the focus, click, geometry and screenshot methods. The
 * waits poll: they look, give up when their time is over, sleep briefly and look again.
 */
#include "ProgramOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <csignal>

ProgramOnScreen::ProgramOnScreen(QString logFile)
    : m_logFile(std::move(logFile))
{
}

QString ProgramOnScreen::screenshotFolder()
{
    const QString chosen = qEnvironmentVariable("CORVANTI_SCREENSHOTS");
    return chosen.isEmpty() ? QStringLiteral(CORVANTI_BUILD_DIR "/screenshots") : chosen;
}

bool ProgramOnScreen::running() const
{
    // Signal 0 delivers nothing and only tells whether the process can be signalled. The test for
    // a positive id comes first because kill with 0 addresses the caller's own process group and
    // would succeed.
    return m_pid > 0 && ::kill(pid_t(m_pid), 0) == 0;
}

QString ProgramOnScreen::log() const
{
    // Read anew on each call, so every poll sees what was appended since. A log that does not
    // exist yet reads as empty, which lets a wait begin before the program has created it.
    QFile file(m_logFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProgramOnScreen::waitForLog(const QString& text, int milliseconds) const
{
    // Searches from the start, so a line written before this call satisfies it at once. To wait
    // for a repeated line, pass an offset to waitForLogAfter.
    return waitForLogAfter(0, text, milliseconds);
}

bool ProgramOnScreen::waitForLogAfter(qsizetype after, const QString& text, int milliseconds) const
{
    QDeadlineTimer deadline(milliseconds);
    // The offset counts characters of the decoded text, not bytes of the file. The log is searched
    // before the deadline and the process are checked, so text already present counts even if the
    // program has ended.
    while (log().indexOf(text, after) < 0) {
        if (deadline.hasExpired() || !running())
            return false;
        QThread::msleep(20);
    }
    return true;
}

::testing::AssertionResult ProgramOnScreen::pageSwitch(const char* from, const char* to) const
{
    const QString line = QStringLiteral("Page switch: %1 => %2").arg(QLatin1String(from), QLatin1String(to));
    if (waitForLog(line))
        return ::testing::AssertionSuccess();
    // The whole log goes into the failure message, since it shows which page the program reached
    // instead.
    return ::testing::AssertionFailure() << "no \"" << line.toStdString() << "\" in\n" << log().toStdString();
}

QString ProgramOnScreen::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    // A tool that cannot start or takes too long gives an empty string, the same as a command that
    // prints nothing. The exit code is not looked at.
    if (!tool.waitForFinished(30000))
        return QString();
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

QStringList ProgramOnScreen::visibleWindowIds() const
{
    QList<QPair<QString, QRect>> windows;
    for (const QString& id : xdotool({"search", "--onlyvisible", "--pid", QString::number(m_pid)})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRect frame = withFrame(id);
        // Windows a pixel or less wide or high are not counted, nor is one that has closed since
        // the search and has no size to report.
        if (frame.width() > 1 && frame.height() > 1)
            windows.append({id, frame});
    }
    // The order is what mainWindow and popupWindow rely on: 800x600 (480000) comes before a
    // 200x300 menu (60000). Windows of equal area keep the order xdotool gave them.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a.second.width() * a.second.height() > b.second.width() * b.second.height();
    });
    QStringList ids;
    for (const auto& window : windows)
        ids.append(window.first);
    return ids;
}

QList<QRect> ProgramOnScreen::visibleWindows() const
{
    QList<QRect> frames;
    for (const QString& id : visibleWindowIds())
        frames.append(withFrame(id));
    return frames;
}

bool ProgramOnScreen::waitForWindows(int count) const
{
    QDeadlineTimer deadline(30000);
    // More windows than asked for also end the wait, so it does not tell which window has
    // appeared.
    while (visibleWindows().size() < count) {
        if (deadline.hasExpired() || !running())
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool ProgramOnScreen::waitForMainWindowAlone() const
{
    QDeadlineTimer deadline(30000);
    // Exactly one: with no window on screen the wait goes on as well.
    while (visibleWindows().size() != 1) {
        if (deadline.hasExpired() || !running())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString ProgramOnScreen::mainWindow() const
{
    // value() gives an empty id when there is no window, where an index would be out of range.
    return visibleWindowIds().value(0);
}

QString ProgramOnScreen::popupWindow() const
{
    return visibleWindowIds().value(1);
}

QString ProgramOnScreen::windowNamed(const QString& title, int milliseconds) const
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        // With --all a window must match both the process and the name, not just one of them. The
        // name is a regular expression, anchored here so that "Corvanti" does not find "About
        // Corvanti"; special characters in a title would act as a pattern.
        const QString id = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(m_pid), "--name",
                                    QLatin1Char('^') + title + QLatin1Char('$')})
                               .section(QLatin1Char('\n'), 0, 0);
        // The search runs at least once, so a limit of 0 asks whether the window is there right
        // now.
        if (!id.isEmpty() || deadline.hasExpired())
            return id;
        QThread::msleep(50);
    }
}

void ProgramOnScreen::focusMainWindow() const
{
    xdotool({"windowfocus", "--sync", mainWindow()});
}

void ProgramOnScreen::key(const QString& keys, const QString& window) const
{
    xdotool({"windowfocus", "--sync", window.isEmpty() ? mainWindow() : window});
    // Each word is one key press or chord: "Home Down Menu" is three presses, "ctrl+comma" is one.
    xdotool(QStringList{"key", "--delay", "60"} + keys.split(QLatin1Char(' ')));
}

void ProgramOnScreen::click(const QString& window, int x, int y) const
{
    // In screen coordinates: xdotool's own translation counts a window manager's frame twice.
    const QPoint at = geometryOf(window).topLeft() + QPoint(x, y);
    // The click carries no position and lands where the pointer is, so the move must be complete
    // first. Offsets count from the window's own area, not its frame: with that area at (40, 60),
    // the offset (30, 9) moves to (70, 69).
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "1"});
}

void ProgramOnScreen::type(const QString& text) const
{
    focusMainWindow();
    xdotool({"type", "--delay", "30", text});
}

QStringList ProgramOnScreen::stackingOrder()
{
    // _NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400006, 0x400010
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    if (!tool.waitForFinished(30000))
        return {};
    QStringList ids;
    // If the property is not set there is no '#' in the output and the list stays empty.
    const QString list = QString::fromLatin1(tool.readAllStandardOutput()).section(QLatin1Char('#'), 1);
    // xprop prints hexadecimal ids and xdotool decimal ones, so 0x400006 becomes "4194310" and can
    // be compared with the other ids here.
    for (const QString& hex : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(QString::number(hex.trimmed().toULong(nullptr, 16)));
    return ids;
}

::testing::AssertionResult ProgramOnScreen::stackedAbove(const QString& above, const QString& below)
{
    const QStringList order = stackingOrder();
    const qsizetype top = order.indexOf(above);
    const qsizetype bottom = order.indexOf(below);
    // A later place in the list is higher on the screen. A window missing from the list, such as a
    // menu the window manager does not manage, is a failure too.
    if (top >= 0 && bottom >= 0 && top > bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << above.toStdString() << " is not above " << below.toStdString()
                                         << " in the stacking order (bottom up) " << order.join(QLatin1Char(' ')).toStdString();
}

QRect ProgramOnScreen::geometryOf(const QString& window)
{
    // xwininfo, as xdotool counts a window manager's frame twice in the position.
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/xwininfo"), {"-id", window});
    if (!tool.waitForFinished(30000))
        return QRect();
    // Stays empty if no line matches, as for a window that has gone. Moving keeps the size and
    // setting the size keeps the corner, so the four fields may come in any order.
    QRect frame;
    for (const QString& line : QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString field = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (field == QLatin1String("Absolute upper-left X"))
            frame.moveLeft(value);
        else if (field == QLatin1String("Absolute upper-left Y"))
            frame.moveTop(value);
        else if (field == QLatin1String("Width"))
            frame.setWidth(value);
        else if (field == QLatin1String("Height"))
            frame.setHeight(value);
    }
    return frame;
}

QRect ProgramOnScreen::withFrame(const QString& window)
{
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    QProcess tool;
    // Started before the geometry is asked for and collected after it, so the two tools run side
    // by side.
    tool.start(QStringLiteral("/usr/bin/xprop"), {"-id", window, "_NET_FRAME_EXTENTS"});
    const QRect client = geometryOf(window);
    if (!tool.waitForFinished(30000))
        return client;
    const QStringList extents =
        QString::fromLatin1(tool.readAllStandardOutput()).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (extents.size() != 4)
        return client;
    // A client area at (45, 65) of 800x600 with extents 5, 5, 25, 5 becomes (40, 40) of 810x630.
    return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                           extents[3].trimmed().toInt());
}

void ProgramOnScreen::screenshot(const QString& name, const QString& window) const
{
    QRect area;
    if (!window.isEmpty()) {
        // A window that animates its size is taken once it keeps one.
        area = withFrame(window);
        QDeadlineTimer deadline(10000);
        // Ends when two readings 300 ms apart agree; after ten seconds the last reading is used.
        for (QRect before; area != before && !deadline.hasExpired();) {
            before = area;
            QThread::msleep(300);
            area = withFrame(window);
        }
    } else
        for (const QRect& frame : visibleWindows())
            area = area.united(frame);
    // A frame that the window manager put partly off the screen is taken as far as it is on it.
    area = area.intersected(QGuiApplication::primaryScreen()->geometry());
    // A failed assertion leaves only this method; the calling test records the failure and goes
    // on.
    ASSERT_FALSE(area.isEmpty()) << name.toStdString();
    // Two frames of the event loop of the program: let it paint what it just laid out.
    QThread::msleep(400);
    // Window 0 is the whole screen, so anything lying over the area is in the picture too.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    ASSERT_TRUE(QDir().mkpath(screenshotFolder()));
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}
