#include "pages/CVPageController.h"

#include "AppDelegate.h"

#include <QVBoxLayout>

CVPageController::CVPageController(AppDelegate* delegate, QObject* parent)
    : CVViewController(parent), m_delegate(delegate)
{
}

QWidget* CVPageController::loadView()
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(metaObject()->className()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice = new QLabel(page);
    m_notice->setObjectName(QStringLiteral("notification"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(8);
    m_notice->hide();
    layout->addWidget(m_notice);
    return page;
}

void CVPageController::showNotification(const QString& text, const char* style)
{
    view();
    m_notice->setStyleSheet(QString::fromLatin1(style));
    m_notice->setText(text);
    m_notice->show();
}

void CVPageController::notifyError(const QString& text)
{
    showNotification(text, "background: #f8d7d5; border: 1px solid #d9534f; color: #5a1d1b;");
}

void CVPageController::notifyInfo(const QString& text)
{
    showNotification(text, "background: #d9e8fb; border: 1px solid #4a90d9; color: #1b3a5a;");
}

void CVPageController::hideNotificationArea()
{
    if (m_notice)
        m_notice->hide();
}

QString CVPageController::notificationText() const
{
    return m_notice && !m_notice->isHidden() ? m_notice->text() : QString();
}
