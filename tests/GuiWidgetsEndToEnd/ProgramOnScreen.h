#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The built program on the X display that the test shares with it: its log, its windows (found
// by its process id), keys, clicks and typing through xdotool, and screenshots with Qt's screen
// grab. Every wait has a generous limit and ends early when the program is gone.
class ProgramOnScreen
{
public:
    explicit ProgramOnScreen(QString logFile);
    // Screenshots go into the build folder unless CORVANTI_SCREENSHOTS names another.
    static QString screenshotFolder();

    // The program's process; 0 while there is none (every wait then ends at once).
    void setProcessId(qint64 pid) { m_pid = pid; }
    bool running() const;

    QString log() const;
    bool waitForLog(const QString& text, int milliseconds = 60000) const;
    // A log line that appeared after the first `after` characters of the log.
    bool waitForLogAfter(qsizetype after, const QString& text, int milliseconds = 60000) const;
    ::testing::AssertionResult pageSwitch(const char* from, const char* to) const;

    static QString xdotool(const QStringList& arguments);
    // The program's windows on screen: the main window first (the largest), then its menus and
    // popups.
    QStringList visibleWindowIds() const;
    QList<QRect> visibleWindows() const;
    bool waitForWindows(int count) const;
    // Until the menus and popups have closed.
    bool waitForMainWindowAlone() const;
    // The largest window of the program, and the next one (a menu or a popup).
    QString mainWindow() const;
    QString popupWindow() const;
    // The visible window of the program with that title, once there is one.
    QString windowNamed(const QString& title, int milliseconds = 30000) const;

    void focusMainWindow() const;
    void key(const QString& keys, const QString& window = QString()) const;
    void click(const QString& window, int x, int y) const;
    void type(const QString& text) const;
    // The windows that the window manager keeps, in its stacking order from the bottom up.
    static QStringList stackingOrder();
    // The window manager stacks the first window above the second one.
    static ::testing::AssertionResult stackedAbove(const QString& above, const QString& below);
    // The window's area on screen, and with the window manager's frame around it.
    static QRect geometryOf(const QString& window);
    static QRect withFrame(const QString& window);

    // The area of one window, or of every window of the program, written as name.png.
    void screenshot(const QString& name, const QString& window = QString()) const;

private:
    QString m_logFile;
    qint64 m_pid = 0;
};
