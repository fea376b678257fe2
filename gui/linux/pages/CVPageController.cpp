#include "pages/CVPageController.h"

#include "AppDelegate.h"
#include "controls/CVAutoLayout.h"
#include "controls/CVNotificationController.h"
#include "pages/CVSplashPageController.h"

#include <QShortcut>
#include <QVBoxLayout>

CVPageController::CVPageController(AppDelegate* delegate, QObject* parent)
    : CVViewController(parent), m_delegate(delegate)
{
}

CVPage* CVPageController::createPage()
{
    return new CVPage;
}

QWidget* CVPageController::loadView()
{
    CVPage* page = createPage();
    page->setObjectName(QString::fromLatin1(metaObject()->className()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

void CVPageController::viewDidLoad()
{
    CVViewController::viewDidLoad();
    m_notification = new CVNotificationController(this);
}

void CVPageController::bindCancelKey(std::function<void()> action)
{
    auto* cancelKey = new QShortcut(QKeySequence::Cancel, page(), this, std::move(action));
    cancelKey->setContext(Qt::WidgetWithChildrenShortcut);
}

QString CVPageController::pageName() const
{
    const QString name = QString::fromLatin1(metaObject()->className());
    return name.mid(2, name.size() - 12);
}

void CVPageController::logIn()
{
    if (!m_delegate)
        return;
    if (CVSplashPageController* splash = m_delegate->activateSplash())
        splash->showPleaseWait();
}

CVNotificationController* CVPageController::notification()
{
    view();
    return m_notification;
}

void CVPageController::showNotification(const QString& text, CVNotificationType type)
{
    addNotificationArea(notification()->view());
    notification()->set(type, text);
}

void CVPageController::notifyError(const QString& text)
{
    showNotification(text, CVNotificationType::Red);
}

void CVPageController::notifyInfo(const QString& text)
{
    showNotification(text, CVNotificationType::Blue);
}

void CVPageController::hideNotificationArea()
{
    CVAutoLayout::removeFromSuperview(notification()->view());
}

bool CVPageController::hideNotificationWithText(const QString& text)
{
    if (notification()->text() != text)
        return false;
    hideNotificationArea();
    return true;
}

void CVPageController::addNotificationArea(QWidget* bar)
{
    CVAutoLayout::removeFromSuperview(bar);
    bar->setParent(page());
    CVAutoLayout::constrainEqualToSuperviews(bar, CVLayoutAttribute::Leading, CVLayoutAttribute::Leading);
    CVAutoLayout::constrainEqualToSuperviews(bar, CVLayoutAttribute::Top, CVLayoutAttribute::Top);
    CVAutoLayout::constrainEqualToSuperviews(bar, CVLayoutAttribute::Trailing, CVLayoutAttribute::Trailing);
    bar->raise();
    bar->show();
}
