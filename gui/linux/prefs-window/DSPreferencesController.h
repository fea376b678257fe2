#pragma once

#include "prefs-window/DSPreferencesPane.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QPropertyAnimation;
class QToolBar;

// A window that shows one pane at a time, switched by a row of toolbar buttons (one per pane),
// and resizes itself with an animation to fit the pane shown, keeping its top edge in place.
// Knows nothing of the panes' contents. The window is built on first use (loadWindow, then
// windowDidLoad), as a window controller loads its window. Main thread only.
class DSPreferencesController : public QMainWindow
{
    Q_OBJECT

public:
    explicit DSPreferencesController(QWidget* parent = nullptr);
    ~DSPreferencesController() override;

    void addPane(const DSPreferencesPane& pane);
    const QHash<QString, std::shared_ptr<DSPreferencesPane>>& panes() const { return m_panesDict; }
    const QStringList& panesIdentifiers() const { return m_panesIdentifiers; }
    std::optional<QString> currentPaneIdentifier() const { return m_currentPaneIdentifier; }

    // Loads the window when that has not happened yet, then shows it in front; a window that
    // was not shown is placed over its main window first. Escape and Ctrl+W close it.
    void showWindow();
    bool isWindowLoaded() const { return m_windowLoaded; }
    // A close the user asks for (Escape, Ctrl+W, the title bar's button): the window closes when
    // windowShouldClose agrees.
    void performClose();

    // The pane, with the keyboard on focus, else on the pane's first responder.
    void showPaneWithIdentifier(const QString& identifier, QWidget* focus = nullptr);

    // The window frame that shows a pane of paneSize: the top edge stays, the width is at least
    // minimumWidth; chrome is what the window adds around its content (the toolbar). A frame
    // that would reach below the bottom of `available` moves up as far as that needs, its top
    // kept inside.
    static QRect frameForPane(const QRect& frame, const QSize& chrome, const QSize& paneSize, int minimumWidth,
                              const QRect& available);

    void setResizeAnimationDuration(int ms) { m_animationMs = ms; }
    bool isResizing() const;

protected:
    void ensureWindowLoaded();
    virtual void loadWindow();
    virtual void windowDidLoad();
    // Asked before a close the user asks for; false keeps the window open.
    virtual bool windowShouldClose() { return true; }
    // Every close, the user's and the program's own.
    virtual void windowWillClose() {}
    void closeEvent(QCloseEvent* event) override;

private:
    void createToolbar();
    QAction* toolbarItemForIdentifier(const QString& identifier);
    void showPane(QAction* item);
    void changeContentView(QWidget* view, QWidget* firstResponder);
    void placeContentView(QWidget* view, QWidget* firstResponder);

    QStringList m_panesIdentifiers;
    QHash<QString, std::shared_ptr<DSPreferencesPane>> m_panesDict;
    std::optional<QString> m_currentPaneIdentifier;
    QPointer<QToolBar> m_toolbar;
    QActionGroup* m_toolbarItems;
    QWidget* m_content;
    QPointer<QPropertyAnimation> m_animation;
    int m_animationMs = 200;
    bool m_windowLoaded = false;
};
