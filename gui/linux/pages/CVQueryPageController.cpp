#include "pages/CVQueryPageController.h"

CVPage* CVQueryPageController::createPage()
{
    return new CVQueryPage;
}

void CVQueryPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    page()->addTitle();
    bindCancelKey([this] { cancel(); });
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
