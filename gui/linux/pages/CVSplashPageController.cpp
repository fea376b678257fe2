#include "pages/CVSplashPageController.h"

#include "Alerts.h"
#include "AppDelegate.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "Core/Tools.h"
#include "controls/CVProgress.h"
#include "model/Model.h"
#include "platform/MainThreadPost.h"
#include "wizard/CVSetupSystem.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMetaObject>

namespace {

const QString kOldDriverReceipt = QStringLiteral("com.norwyn.pkg.dornix-driver");
const QString kOtherProductReceipts[] = { QStringLiteral("com.norwyn.pkg.dornix.core"),
                                          QStringLiteral("com.norwyn.pkg.dornix.oem") };
const QString kServicePackage = QStringLiteral("daemon");
constexpr int kRestartRequired = 42;
constexpr int kBottomMargin = 12;

QString L(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

bool Authorize(CVSetupSystem& system)
{
    const DXAuthorization::Outcome outcome = system.obtainAuthorization();
    switch (outcome.status) {
    case DXAuthorization::Status::Held:
        return true;
    case DXAuthorization::Status::CreateFailed:
        CVLogInfo("setup: AuthorizationCreate failed with {}", outcome.code);
        return false;
    case DXAuthorization::Status::CopyRightsFailed:
        CVLogInfo("setup: AuthorizationCopyRights failed with {}", outcome.code);
        system.releaseAuthorization();
        return false;
    }
    return false;
}

} // namespace

CVSplashPageController::CVSplashPageController(AppDelegate* delegate, QObject* parent)
    : CVPageController(delegate, parent)
    , m_setupSystem(std::make_shared<DXSetupSystem>())
    // Queued: the setup runs before the application's event loop, and a quit asked for then
    // would be dropped; the request waits until the loop runs.
    , m_quit([] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); })
{
}

CVSplashPageController::~CVSplashPageController()
{
    if (m_installer.joinable())
        m_installer.join();
    releasePrivileges();
}

void CVSplashPageController::setSetupSystem(std::shared_ptr<CVSetupSystem> system)
{
    m_setupSystem = std::move(system);
}

void CVSplashPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    QWidget* page = view();
    auto* layout = static_cast<QBoxLayout*>(page->layout());
    layout->addStretch(1);
    m_statusLabel = new QLabel(page);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLabel);
    m_progress = new CVProgress(page);
    m_progress->setObjectName(QStringLiteral("progress"));
    layout->addSpacing(12);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_progress->start();
    layout->addStretch(1);
    m_bottomLabel = new QLabel(page);
    m_bottomLabel->setObjectName(QStringLiteral("bottomLabel"));
    m_bottomLabel->setAlignment(Qt::AlignCenter);
    m_bottomLabel->setTextFormat(Qt::PlainText);
    m_bottomLabel->setText(Localizer::localizedStringForKey(QStringLiteral("splash-copyright")));
    // Inside the page, clear of the window's edges, in as many lines as its width needs.
    m_bottomLabel->setWordWrap(true);
    m_bottomLabel->setContentsMargins(kBottomMargin, 0, kBottomMargin, 0);
    layout->addWidget(m_bottomLabel);
    layout->addSpacing(kBottomMargin);
    bindCancelKey([this] { cancel(); });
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
    setStatus(L("setup-verifying"));
    CVSetupSystem& system = *m_setupSystem;
    // The old driver's removal asks on the main thread; whatever it gives, the setup goes on.
    if (system.isPackageInstalledWithID(kOldDriverReceipt) && authorize()) {
        if (!system.driverRemovalScriptPath().isEmpty()) {
            const int result = system.runDriverRemovalScript();
            if (result == kRestartRequired)
                CVLogError("Reboot required");
            else if (result == 0)
                CVLogInfo("dornix2 driver uninstalled");
        }
    }
    for (const QString& receipt : kOtherProductReceipts) {
        if (system.isPackageInstalledWithID(receipt)) {
            CVAlert::runRemoveTalvexAlert();
            m_quit();
            return;
        }
    }
    verifyDaemon();
}

void CVSplashPageController::verifyDaemon()
{
    QPointer<CVSplashPageController> self(this);
    installCorvantiPackage(kServicePackage, L("setup-installing-daemon"), [self] {
        if (self)
            self->doneSetup();
    });
}

void CVSplashPageController::installCorvantiPackage(const QString& name, const QString& message, std::function<void()> next)
{
    if (m_setupSystem->isCorvantiPackageInstalled(name)) {
        next();
        return;
    }
    // A build that carries no package of it has nothing to install: the installed version (or
    // none, which the page router then reports) stays, and no permission is asked for.
    if (m_setupSystem->bundledPackagePath(name).isEmpty()) {
        CVLogError("setup: no bundled package of {}; going on without installing it", name);
        next();
        return;
    }
    QPointer<CVSplashPageController> self(this);
    postToMainThread([self, message] {
        if (self)
            self->setStatus(message);
    });
    std::shared_ptr<CVSetupSystem> system = m_setupSystem;
    if (m_installer.joinable())
        m_installer.join();
    m_installer = std::thread([system, name, self, next = std::move(next)]() mutable {
        corvanti::Core::Tools::SetThreadName("installer");
        const char* failure = nullptr;
        if (!Authorize(*system))
            failure = "setup-failed-authorization";
        else if (!system->installCorvantiPackage(name))
            failure = "setup-failed-install";
        postToMainThread([self, failure, next = std::move(next)] {
            if (!failure)
                next();
            else if (self)
                self->failSetup(QString::fromLatin1(failure));
        });
    });
}

bool CVSplashPageController::authorize()
{
    return Authorize(*m_setupSystem);
}

void CVSplashPageController::releasePrivileges()
{
    m_setupSystem->releaseAuthorization();
}

void CVSplashPageController::failSetup(const QString& textKey)
{
    auto alert = CVAlert::alertWithTitle(L("setup-failed-title"), Localizer::localizedStringForKey(textKey));
    alert->setStyle(CVAlert::Style::Critical);
    alert->runModal();
    m_quit();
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

void CVSplashPageController::logIn()
{
    if (delegate())
        delegate()->showPageAfterSplash();
}
