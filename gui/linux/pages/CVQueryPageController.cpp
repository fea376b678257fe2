#include "pages/CVQueryPageController.h"

#include <QShortcut>

CVPage* CVQueryPageController::createPage()
{
    return new CVQueryPage;
}

void CVQueryPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    page()->addTitle();
    auto* cancelKey = new QShortcut(QKeySequence::Cancel, page(), this, [this] { cancel(); });
    cancelKey->setContext(Qt::WidgetWithChildrenShortcut);
}

void CVQueryPageController::cancel()
{
    hideNotificationArea();
}

void CVQueryPageController::focusNextView(QWidget* view)
{
    for (QWidget* next = view->nextInFocusChain(); next && next != view; next = next->nextInFocusChain()) {
        if (next->isEnabled() && next->isVisibleTo(view->window()) && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CVQueryPageController::linkClicked(QWidget*, const QUrl&) {}
