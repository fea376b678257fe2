/*
 * Keeps a set of panes and shows one at a time under a toolbar, resizing the window to fit. Panes
 * have to be added before the window is loaded, because the toolbar is built once from the
 * identifiers known then. A switch runs from a toolbar action or a direct call to
 * showPaneWithIdentifier, then to changeContentView, which hides the old pane and moves the
 * geometry, and last to placeContentView, which shows the new one. Closes by key ask
 * windowShouldClose in performClose, those from the window system ask it in closeEvent, and
 * accepted closes end in windowWillClose.
 */
#include "prefs-window/DSPreferencesController.h"

#include <QAction>
#include <QActionGroup>
#include "platform/CloseKeys.h"
#include "platform/WindowPlacement.h"

#include <QCloseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolBar>

DSPreferencesController::DSPreferencesController(QWidget* parent)
    : QMainWindow(parent)
    , m_toolbarItems(new QActionGroup(this))
    , m_content(new QWidget(this))
{
    // A secondary window of its own, also when a parent window owns it.
    setWindowFlag(Qt::Window);
    m_toolbarItems->setExclusive(true);
    m_content->setObjectName(QStringLiteral("contentView"));
    setCentralWidget(m_content);
    // The close keys go through performClose and not straight to close(), which would skip
    // windowShouldClose.
    AddCloseKeys(this, [this] { performClose(); });
}

DSPreferencesController::~DSPreferencesController() = default;

// Identifiers must be unique: with a repeated one the hash keeps only the later pane, while the
// list holds the identifier twice and yields two toolbar items.
void DSPreferencesController::addPane(const DSPreferencesPane& pane)
{
    auto stored = std::make_shared<DSPreferencesPane>(pane);
    m_panesDict.insert(stored->identifier, stored);
    m_panesIdentifiers.append(stored->identifier);
    if (stored->contentView) {
        // Panes keep the size they were laid out with; the window fits itself to them.
        stored->contentView->setParent(m_content);
        // changeContentView later reads this size to compute the window frame, so the pane's texts
        // should be set before it is added.
        stored->contentView->resize(stored->contentView->sizeHint());
        // An explicit hide keeps Qt from showing the pane along with its parent; otherwise all the
        // panes would appear together.
        stored->contentView->hide();
    }
}

// Loading comes before placing, so the window already has its first pane's size when its position
// is chosen. A window already visible stays where it is.
void DSPreferencesController::showWindow()
{
    ensureWindowLoaded();
    if (!isVisible())
        placeOverMainWindow(*this);
    show();
    raise();
    activateWindow();
}

// close() sends a close event that is not spontaneous, so closeEvent does not ask
// windowShouldClose a second time.
void DSPreferencesController::performClose()
{
    if (windowShouldClose())
        close();
}

void DSPreferencesController::closeEvent(QCloseEvent* event)
{
    // The title bar's button comes from the window system. The program's own closes, quitting
    // among them, are never refused.
    if (event->spontaneous() && !windowShouldClose()) {
        event->ignore();
        return;
    }
    // The close can no longer be refused here.
    windowWillClose();
    event->accept();
}

void DSPreferencesController::ensureWindowLoaded()
{
    if (m_windowLoaded)
        return;
    // Set before the two hooks, so an override that calls showWindow does not start a second load.
    m_windowLoaded = true;
    loadWindow();
    windowDidLoad();
}

// A hook for subclasses: panes added here are still in time for the toolbar that windowDidLoad
// builds.
void DSPreferencesController::loadWindow()
{
}

// The toolbar comes first because its height and the minimum width it sets enter the frame of the
// first pane. A pane chosen before loading takes precedence over the first one added.
void DSPreferencesController::windowDidLoad()
{
    createToolbar();
    if (m_currentPaneIdentifier)
        showPaneWithIdentifier(*m_currentPaneIdentifier);
    else if (!m_panesIdentifiers.isEmpty())
        showPaneWithIdentifier(m_panesIdentifiers.first());
}

void DSPreferencesController::createToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("PreferencesToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // No way to hide the toolbar: its switch stays out of the window's context menu.
    m_toolbar->toggleViewAction()->setVisible(false);
    for (const QString& identifier : std::as_const(m_panesIdentifiers)) {
        const std::shared_ptr<DSPreferencesPane> pane = m_panesDict.value(identifier);
        // Having the action group as parent also makes the action a member of it, which gives the
        // exclusive checking.
        auto* item = new QAction(pane->icon, pane->label, m_toolbarItems);
        item->setObjectName(identifier);
        item->setData(identifier);
        item->setToolTip(pane->label);
        item->setCheckable(true);
        item->setEnabled(true);
        // triggered comes from a user's activation and not from setChecked, so checking the item
        // in showPaneWithIdentifier does not loop back here.
        connect(item, &QAction::triggered, this, [this, item] { showPane(item); });
        m_toolbar->addAction(item);
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // Keeps the window wide enough for the buttons, and is the minimumWidth that frameForPane
    // receives.
    setMinimumWidth(m_toolbar->sizeHint().width());
}

QAction* DSPreferencesController::toolbarItemForIdentifier(const QString& identifier)
{
    for (QAction* item : m_toolbarItems->actions()) {
        if (item->data().toString() == identifier)
            return item;
    }
    return nullptr;
}

void DSPreferencesController::showPane(QAction* item)
{
    showPaneWithIdentifier(item->data().toString());
}

// An unknown identifier changes nothing. The visibility test lets a pane that is current but still
// waiting for its animation go through a full switch again.
void DSPreferencesController::showPaneWithIdentifier(const QString& identifier, QWidget* focus)
{
    const std::shared_ptr<DSPreferencesPane> pane = m_panesDict.value(identifier);
    if (!pane)
        return;
    QWidget* firstResponder = focus ? focus : pane->firstResponder.data();
    if (m_currentPaneIdentifier == identifier && pane->contentView && pane->contentView->isVisible()) {
        // Already in place: only the keyboard moves.
        if (firstResponder)
            firstResponder->setFocus(Qt::OtherFocusReason);
        return;
    }
    setWindowTitle(pane->label);
    if (pane->contentView)
        changeContentView(pane->contentView, firstResponder);
    // Recorded at once, so during an animation it names the pane being switched to, though that
    // pane is not visible yet.
    m_currentPaneIdentifier = identifier;
    if (QAction* item = toolbarItemForIdentifier(identifier))
        item->setChecked(true);
}

QRect DSPreferencesController::frameForPane(const QRect& frame, const QSize& chrome, const QSize& paneSize,
                                            int minimumWidth, const QRect& available)
{
    const QSize size = paneSize + chrome;
    QRect target(frame.x(), frame.y(), std::max(size.width(), minimumWidth), size.height());
    // bottom() is top plus height minus 1, hence the + 1. With an area from 0 to 799, a frame at
    // top 100 and 760 high would end at 859; 799 + 1 - 760 moves its top to 40. At a height of 900
    // the result would be -100, so the top stops at 0.
    if (target.bottom() > available.bottom())
        target.moveTop(std::max(available.top(), std::min(target.top(), available.bottom() + 1 - target.height())));
    return target;
}

bool DSPreferencesController::isResizing() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void DSPreferencesController::changeContentView(QWidget* view, QWidget* firstResponder)
{
    // Only the height counts here; the toolbar's width is already covered by the minimum width.
    const QSize chrome(0, m_toolbar && !m_toolbar->isHidden() ? m_toolbar->sizeHint().height() : 0);
    // The screen's area for the window's content: without the window manager's frame.
    const QRect available = screen() ? screen()->availableGeometry().adjusted(geometry().left() - frameGeometry().left(),
                                                                             geometry().top() - frameGeometry().top(),
                                                                             geometry().right() - frameGeometry().right(),
                                                                             geometry().bottom() - frameGeometry().bottom())
                                     : QRect(geometry().topLeft(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const QRect target = frameForPane(geometry(), chrome, view->size(), minimumWidth(), available);
    // Direct children only: hiding a pane's inner controls too would leave them hidden when the
    // pane is shown again.
    for (QWidget* shown : m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        shown->hide();
    if (m_animation) {
        // A newer switch wins: the older one's pane is never placed.
        m_animation->disconnect(this);
        m_animation->stop();
        m_animation->deleteLater();
    }
    // With no animation to wait for, the pane is placed at once. The stopped animation may exist
    // until the event loop deletes it, but isResizing checks its state and reports false.
    if (!isVisible() || m_animationMs <= 0) {
        setGeometry(target);
        placeContentView(view, firstResponder);
        return;
    }
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(m_animationMs);
    m_animation->setStartValue(geometry());
    m_animation->setEndValue(target);
    // The pane or the focus widget may be destroyed while the animation runs; the QPointers then
    // turn null.
    QPointer<QWidget> placed(view);
    QPointer<QWidget> focused(firstResponder);
    connect(m_animation, &QPropertyAnimation::finished, this, [this, placed, focused] {
        m_animation->deleteLater();
        if (placed)
            placeContentView(placed, focused);
    });
    m_animation->start();
}

void DSPreferencesController::placeContentView(QWidget* view, QWidget* firstResponder)
{
    // A pane narrower than the window is centred; it sits at the top of the content area,
    // which is exactly as tall as the pane.
    view->setParent(m_content);
    // Runs after the window has its final width: a pane 400 wide in a window 500 wide lands at x =
    // 50.
    view->move((geometry().width() - view->width()) / 2, 0);
    view->show();
    if (firstResponder)
        firstResponder->setFocus(Qt::OtherFocusReason);
}
