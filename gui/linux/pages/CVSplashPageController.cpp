#include "pages/CVSplashPageController.h"

#include "AppDelegate.h"
#include "GuiLog.h"
#include "Localizer.h"
#include "model/Model.h"

#include <QBoxLayout>
#include <QMetaObject>

void CVSplashPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    QWidget* page = view();
    auto* layout = static_cast<QBoxLayout*>(page->layout());
    layout->addStretch(1);
    m_statusLabel = new QLabel(page);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);
    layout->addStretch(1);
    m_bottomLabel = new QLabel(page);
    m_bottomLabel->setObjectName(QStringLiteral("bottomLabel"));
    m_bottomLabel->setAlignment(Qt::AlignCenter);
    m_bottomLabel->setText(Localizer::localizedStringForKey(QStringLiteral("splash-copyright")));
    layout->addWidget(m_bottomLabel);
}

void CVSplashPageController::setStatus(const QString& text)
{
    view();
    m_statusLabel->setText(text);
}

QString CVSplashPageController::statusText() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

void CVSplashPageController::showSetup()
{
    // This build carries no package of the local service to install or check, so the
    // setup has nothing to do beyond its end.
    setStatus(Localizer::localizedStringForKey(QStringLiteral("setup-verifying")));
    CVLogInfo("setup: no local-service package in this build; nothing to install");
    doneSetup();
}

void CVSplashPageController::doneSetup()
{
    QPointer<CVSplashPageController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->setStatus(Localizer::localizedStringForKey(QStringLiteral("setup-done")));
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [self] {
        QTimer::singleShot(100, self, [self] {
            if (!self || !self->delegate())
                return;
            self->delegate()->startCorvanti();
            self->showSplash();
        });
    }, Qt::QueuedConnection);
}

void CVSplashPageController::showTemporarlyWithMessage(const QString& message)
{
    setStatus(message);
    m_statusLabel->adjustSize();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] { timerFired(timer); });
    timer->start(m_temporaryMessageMs);
    m_timer = timer;
}

void CVSplashPageController::timerFired(QTimer* timer)
{
    timer->deleteLater();
    if (m_timer == timer)
        m_timer = nullptr;
    if (delegate())
        delegate()->showPageAfterSplash();
}

void CVSplashPageController::showSplash()
{
    showTemporarlyWithMessage(QString());
}

void CVSplashPageController::showPleaseWait()
{
    showTemporarlyWithMessage(Localizer::localizedStringForKey(QStringLiteral("splash-pleasewait")));
}

void CVSplashPageController::showConnecting()
{
    showTemporarlyWithMessage(Localizer::localizedStringForKey(QStringLiteral("splash-connecting")));
}

void CVSplashPageController::pageWillHide()
{
    // Only the latest message's timer is stopped; an earlier one still asks the router.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void CVSplashPageController::cancel()
{
    if (delegate() && delegate()->model()->daemonConnected())
        delegate()->showPageAfterSplash();
}
