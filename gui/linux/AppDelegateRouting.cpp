// The page router: which page the main window shows, and what each event of the library does
// to the model and the pages.

#include "AppDelegate.h"

#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "PageRouting.h"
#include "model/Device.h"
#include "model/Model.h"
#include "pages/CVDaemonErrorPageController.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVLoginPageController.h"
#include "pages/CVServerErrorPageController.h"
#include "pages/CVSplashPageController.h"
#include "pages/CVUpgradePageController.h"

#include <QStackedWidget>

namespace {

// A null controller is allowed: nameOf then gets a null class name, as happens in
// activateController's log line when no page was current.
QString NameOf(const CVPageController* controller)
{
    return PageRouting::nameOf(controller ? controller->metaObject()->className() : nullptr);
}

} // namespace

QList<CVPageController*> AppDelegate::pages() const
{
    // setupPages and activePageController both walk this list, so a page left out would neither
    // join the stack nor be recognised as the one on show.
    return {splashController, loginController, serverErrorController, daemonErrorController,
            upgradeController, devicesController};
}

void AppDelegate::setupPages()
{
    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("tabView"));
    if (m_window)
        m_window->setCentralWidget(m_tabView);
    splashController = new CVSplashPageController(this, this);
    loginController = new CVLoginPageController(this, this);
    serverErrorController = new CVServerErrorPageController(this, this);
    daemonErrorController = new CVDaemonErrorPageController(this, this);
    upgradeController = new CVUpgradePageController(this, this);
    devicesController = new CVDevicesPageController(this, this);
    // Every page is built (viewDidLoad has run) before the first switch.
    for (CVPageController* page : pages())
        m_tabView->addWidget(page->view());
    // The first page is set directly on the stack, not through activateController, so the splash
    // gets no pageDidShow here and no previous page is recorded.
    m_tabView->setCurrentWidget(splashController->view());
}

CVPageController* AppDelegate::activePageController() const
{
    // Null means either that setupPages has not yet built the stack or that the current widget
    // belongs to none of the pages. Callers must allow for it.
    if (!m_tabView)
        return nullptr;
    for (CVPageController* page : pages()) {
        if (page && m_tabView->currentWidget() == page->view())
            return page;
    }
    return nullptr;
}

// All routed switches pass through here. The page on show may refuse to leave, in which case null
// is returned and nothing has changed; otherwise it is told that it will hide, the stack switches,
// the new view takes the focus and its controller hears pageDidShow, in that order.
CVPageController* AppDelegate::activateController(CVPageController* controller)
{
    CVPageController* shown = activePageController();
    // Activating the page that is already on show is not a special case: it is asked, hidden and
    // shown again, and becomes its own previous page.
    if (shown && !shown->canHidePage())
        return nullptr;
    m_prevPageController = shown;
    if (shown)
        shown->pageWillHide();
    m_tabView->setCurrentWidget(controller->view());
    controller->view()->setFocus();
    controller->pageDidShow();
    CVLogInfo("Page switch: {} => {}", NameOf(shown), NameOf(controller));
    return controller;
}

CVSplashPageController* AppDelegate::activateSplash()
{
    // The base pointer from activateController serves only as a yes or no; returning the typed
    // member gives callers the page's own methods without a cast.
    return activateController(splashController) ? splashController : nullptr;
}

CVLoginPageController* AppDelegate::activateLogin()
{
    return activateController(loginController) ? loginController : nullptr;
}

CVServerErrorPageController* AppDelegate::activateNoServer()
{
    return activateController(serverErrorController) ? serverErrorController : nullptr;
}

CVDaemonErrorPageController* AppDelegate::activateNoDaemon()
{
    return activateController(daemonErrorController) ? daemonErrorController : nullptr;
}

CVUpgradePageController* AppDelegate::activateUpgrade()
{
    return activateController(upgradeController) ? upgradeController : nullptr;
}

CVDevicesPageController* AppDelegate::activateDevices()
{
    return activateController(devicesController) ? devicesController : nullptr;
}

bool AppDelegate::showOfflinePage() const
{
    // The time comes from m_clock rather than straight from the system, so that the decision
    // depends only on its three arguments.
    return PageRouting::showOfflinePage(m_model->loggedIn(), m_model->loginDate(), m_clock());
}

// Collects what the model and this object know into one State and lets PageRouting choose; this
// method only carries out the choice. It reads the model as it stands, so callers update the model
// first.
void AppDelegate::showPageAfterSplash()
{
    PageRouting::State state;
    state.daemonConnected = m_model->daemonConnected();
    state.upgradeRequired = m_upgradeRequired;
    state.loginRequested = m_model->loginRequest().has_value();
    state.serverLoggedIn = m_model->serverLoggedIn();
    state.showOfflinePage = showOfflinePage();
    // corvantiService sets or clears m_linkUpAt just before it routes through linkStep, so this
    // sees the value that belongs to the status being handled.
    state.awaitingServerStatus = PageRouting::awaitingServerStatus(m_linkUpAt, m_clock());

    switch (PageRouting::pageAfterSplash(state)) {
    case PageRouting::Page::NoDaemon:
        activateNoDaemon();
        break;
    case PageRouting::Page::Upgrade:
        activateUpgrade();
        break;
    case PageRouting::Page::Login:
        activateLogin();
        break;
    case PageRouting::Page::Devices:
        // The current page may refuse to hide, and then no notice is given. The hint appears for
        // exactly one node: neither an empty list nor two nodes bring it up.
        if (CVDevicesPageController* devices = activateDevices()) {
            if (m_model->nodes().size() == 1)
                devices->notifyInfo(Localizer::localizedStringForKey(QStringLiteral("devices-install-other")));
        }
        break;
    case PageRouting::Page::Splash:
        if (CVSplashPageController* splash = activateSplash())
            splash->showPleaseWait();
        break;
    case PageRouting::Page::NoServer:
        activateNoServer();
        break;
    }
}

void AppDelegate::corvantiLoginRequired(CorvantiDll*, const QJsonValue& serverError)
{
    // The first request stands: a repeated event neither replaces its error text nor switches the
    // page again.
    if (m_model->loginRequest()) {
        CVLogDebug("Login is already requested.");
        return;
    }
    // An error that is not a JSON string is passed on as a null QString. The log-out must precede
    // the routing, which reads the login state from the model.
    m_model->logOut(serverError.isString() ? serverError.toString() : QString());
    showPageAfterSplash();
}

// One status carries two facts, the server's state and the state of the pipe to the service. The
// server's part is applied first, because linkStep at the end may choose a page from the login
// state and m_upgradeRequired.
void AppDelegate::corvantiService(CorvantiDll* dll, const QJsonObject& status)
{
    const QString server = cvServer(status).toString();
    // Reassigned on each status, so an upgrade demand lasts only until a status that no longer
    // names it.
    m_upgradeRequired = server == CorvantiValue_StatusServer_UpgradeRequired;
    if (server == CorvantiValue_StatusServer_Connected) {
        m_model->updateServerLoggedIn(true);
    } else if (server == CorvantiValue_StatusServer_LoginRequired) {
        m_model->updateServerLoggedIn(false);
    } else {
        // Any server value besides the two above, the upgrade demand included, leaves the login
        // undecided rather than false.
        m_model->updateServerLoggedIn(std::nullopt);
        dll->cancelAsyncSignals();
        // Shown at once because the pipe part below may not route at all: a status whose pipe is
        // neither connected nor disconnected would otherwise leave the old page up.
        if (m_upgradeRequired)
            activateUpgrade();
    }

    const QJsonValue pipe = cvPipe(status);
    // The library reports the link before the service has said anything on it: a status that
    // brings the link up with the login undecided is the library's alone, and the service's own
    // comes next.
    const bool linkComesUp = pipe == QJsonValue(CorvantiValue_StatusPipe_Connected) && !m_model->daemonConnected();
    // For example, a first status with the pipe connected and no login decision stamps the time.
    // The next one finds the daemon already connected, so linkComesUp is false and the stamp is
    // cleared. The test has to run before linkStep, which marks the daemon as connected.
    if (linkComesUp && !m_model->serverLoggedIn())
        m_linkUpAt = m_clock();
    else
        m_linkUpAt.reset();
    // Other pipe values change neither the model's link state nor the page, though the time stamp
    // has been cleared by then.
    if (pipe == QJsonValue(CorvantiValue_StatusPipe_Connected))
        linkStep(true);
    else if (pipe == QJsonValue(CorvantiValue_StatusPipe_Disconnected))
        linkStep(false);
}

void AppDelegate::linkStep(bool connected)
{
    m_model->setDaemonConnected(connected);
    // Routing is repeated for each connected status, not just when the link comes up, since the
    // login state may have changed meanwhile. On a lost link the splash page stays where it is,
    // and other pages give way to the no-daemon page if they agree to hide.
    if (connected)
        showPageAfterSplash();
    else if (activePageController() != splashController)
        activateNoDaemon();
}

void AppDelegate::corvantiComputer(CorvantiDll*, const QJsonObject& compInfo)
{
    m_model->updateNodeFromJson(compInfo);
}

void AppDelegate::corvantiEmailVersion(CorvantiDll*, const QJsonValue& email, const QJsonValue& serverVersion)
{
    const QString text = email.toString();
    m_model->setEmail(text);
    // An empty address is still stored but does not count as a login. The address is set first, so
    // it is in place when logIn runs.
    if (!text.isEmpty())
        m_model->logIn();
    m_model->setServerVersion(serverVersion.toString());
}

void AppDelegate::corvantiConnection(CorvantiDll*, const QJsonObject& event)
{
    Device::updateConnectionFromConnectionStatus(*m_model, event);
}

void AppDelegate::corvantiBanners(CorvantiDll*, const QJsonObject& banners)
{
    devicesController->updateBanners(banners);
}

void AppDelegate::corvantiEventsWaiting(CorvantiDll*, bool waiting)
{
    if (devicesController)
        devicesController->setBatchArriving(waiting);
}
