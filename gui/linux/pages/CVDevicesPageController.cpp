#include "pages/CVDevicesPageController.h"

#include "AppDelegate.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "controls/CVAutoLayout.h"
#include "controls/CVNotificationController.h"
#include "invites/InvitesPopover.h"
#include "model/Connection.h"
#include "model/Device.h"
#include "model/DisplaySwitches.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "pages/CVDevicesMenus.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesRules.h"
#include "pages/CVDevicesView.h"
#include "pages/CVLoginPageController.h"

#include <QBoxLayout>
#include <QJsonDocument>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {

template <typename Function>
void postToMainQueue(QObject* context, Function function)
{
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
}

} // namespace

void CVDevicesPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    auto* layout = static_cast<QBoxLayout*>(view()->layout());
    m_stackView = new QWidget(view());
    m_stackView->setObjectName(QStringLiteral("stackView"));
    m_stackLayout = new QVBoxLayout(m_stackView);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(0);
    layout->insertWidget(0, m_stackView);

    m_model = new CVDevicesModel(this);
    m_devicesView = new CVDevicesView(view());
    m_devicesView->setDevicesModel(m_model);
    m_devicesView->setMenuForItem([this](QObject* item) { return menuForItem(item); });
    layout->addWidget(m_devicesView, 1);
    connect(m_devicesView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (Node* node = m_model->nodeAt(index))
            node->setExpanded(true);
    });
    connect(m_devicesView, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (Node* node = m_model->nodeAt(index))
            node->setExpanded(false);
    });
    connect(m_devicesView, &CVDevicesView::invitesRequested, this, [this](Device* device) { requestInvites(device); });
    followInvitesPopover();

    m_localDeviceMenu = makeDeviceMenu(localDeviceMenuItems(), QStringLiteral("LocalDevice"), m_devicesView);
    m_remoteDeviceMenu = makeDeviceMenu(remoteDeviceMenuItems(), QStringLiteral("RemoteDevice"), m_devicesView);
    m_nodeMenu = makeNodeMenu(m_devicesView);
    for (QMenu* menu : {m_localDeviceMenu, m_remoteDeviceMenu, m_nodeMenu}) {
        connect(menu, &QMenu::triggered, this, &CVDevicesPageController::performMenuItem);
        QList<QMenu*> menus = menu->findChildren<QMenu*>();
        menus.append(menu);
        for (QMenu* each : menus) {
            connect(each, &QMenu::aboutToShow, this, [this, each] {
                for (QAction* item : each->actions()) {
                    if (item->isSeparator())
                        continue;
                    const DevicesPageMenuAction action = menuActionOf(item);
                    const MenuItemValidation validation = validateDevicesPageMenuItem(
                        delegate() && delegate()->activePageController() == this, deviceForMenuItem(item), action, menuTagOf(item));
                    item->setEnabled(validation.enabled);
                    if (validation.checked)
                        item->setChecked(*validation.checked);
                }
            });
        }
    }

    connect(&DisplaySwitches::instance(), &DisplaySwitches::switchChanged, this, [this](const QString& key) {
        if (key == CVUserDefaults_showOfflineNodes)
            reloadAll();
    });
    if (delegate() && delegate()->model()) {
        Model* model = delegate()->model();
        // Every change of one computer announces the list: what costs as much as the list
        // (reading it, subscribing the computers new in it) waits for the whole reload.
        model->observe(ModelKey::nodes, this, [this] { reloadAll(); }, ModelObject::ObserveStart::Now);
        // A device operation's start or end changes what its row shows.
        connect(model, &Model::redrawWindowRequested, m_devicesView->viewport(), qOverload<>(&QWidget::update));
    }
    if (!m_pendingBanners.isEmpty())
        updateBanners(std::exchange(m_pendingBanners, QJsonObject()));
}

void CVDevicesPageController::pageDidShow()
{
    if (m_devicesView)
        m_devicesView->setFocus();
}

QList<NodePtr> CVDevicesPageController::rootChildren() const
{
    return listedOf(namedNodes());
}

QList<NodePtr> CVDevicesPageController::namedNodes() const
{
    return delegate() && delegate()->model() ? delegate()->model()->nodes() : QList<NodePtr>();
}

QList<NodePtr> CVDevicesPageController::listedOf(QList<NodePtr> named)
{
    if (!DisplaySwitches::instance().isOn(CVUserDefaults_showOfflineNodes))
        named.removeIf([](const NodePtr& node) { return !node->online(); });
    return named;
}

void CVDevicesPageController::reloadObject(QObject* item)
{
    if (!item) {
        if (!holdWholeReload())
            postWholeReload();
        return;
    }
    // The reload redraws the computer's rows: what they announce until then is drawn by it.
    if (auto* node = qobject_cast<Node*>(item); node && m_model)
        m_model->announceReload(node);
    const QPointer<QObject> guarded(item);
    postToMainQueue(this, [this, guarded] {
        if (guarded)
            reloadNow(guarded);
    });
}

void CVDevicesPageController::postWholeReload()
{
    // A whole reload reads the lists when it runs: one waiting is enough. A burst of new
    // computers (one event each) would lay the whole outline out again for each of them: after
    // a whole reload the next one waits a little and takes all that came meanwhile, the longer
    // the more rows the view lays out again.
    if (std::exchange(m_wholeReloadPosted, true))
        return;
    const auto reload = [this, released = m_batchArriving] { runWholeReload(released); };
    const qint64 spacing = kWholeReloadSpacingMs + (m_model ? m_model->nodes().size() / kComputersPerSpacingMs : 0);
    const qint64 wait = m_lastWholeReload.isValid() ? spacing - m_lastWholeReload.elapsed() : 0;
    if (wait > 0)
        QTimer::singleShot(int(wait), this, reload);
    else
        postToMainQueue(this, reload);
}

void CVDevicesPageController::runWholeReload(bool released)
{
    m_wholeReloadPosted = false;
    // Asked for before the batch turned out to be a long one: it waits with the rest.
    if (!released && holdWholeReload())
        return;
    if (!subscribeSomeOnDevices()) {
        m_wholeReloadPosted = true;
        postToMainQueue(this, [this, released] { runWholeReload(released); });
        return;
    }
    m_lastWholeReload.start();
    reloadNow(nullptr);
}

bool CVDevicesPageController::subscribeSomeOnDevices()
{
    // A turn that made a whole share leaves the reload to the next one.
    int subscribed = 0;
    for (const NodePtr& node : namedNodes()) {
        if (node->hasDevicesSubscription())
            continue;
        if (subscribed++ == kSubscriptionsPerTurn)
            return false;
        subscribeOnDevices(node.get());
    }
    return subscribed < kSubscriptionsPerTurn;
}

void CVDevicesPageController::setBatchArriving(bool arriving)
{
    m_batchArriving = arriving;
    if (!arriving && std::exchange(m_wholeReloadHeld, false))
        postWholeReload();
}

bool CVDevicesPageController::holdWholeReload()
{
    if (!m_batchArriving)
        return false;
    if (std::exchange(m_wholeReloadHeld, true))
        return true;
    m_wholeReloadHeldSince.start();
    QTimer::singleShot(kHeldReloadAtMostMs, this, [this] {
        if (m_wholeReloadHeld && m_wholeReloadHeldSince.elapsed() >= kHeldReloadAtMostMs) {
            m_wholeReloadHeld = false;
            postWholeReload();
        }
    });
    return true;
}

void CVDevicesPageController::reloadNow(QObject* item)
{
    if (!m_devicesView)
        return;
    // An item without rows (a computer not listed, or one whose record made it listed, which
    // the whole reload waiting will show) has nothing to reload or redraw.
    if (item && !m_model->indexOfItem(item).isValid()) {
        if (auto* node = qobject_cast<Node*>(item))
            m_model->reloadNode(node);
        return;
    }
    const QPointer<QObject> selected(m_devicesView->selectedItem());
    // Rows that stay keep their editors: an edit in progress keeps its text and focus.
    QList<QPointer<Node>> nodes;
    // A whole reload that leaves the list of computers as it was changes no row: a computer's
    // record (which announces the list again) redraws its own rows.
    bool listChanged = false;
    if (!item) {
        const QList<NodePtr> named = namedNodes();
        // Every computer named has its device subscription (runWholeReload() saw to it): from the
        // first time a computer is listed, every change of its devices reloads its rows.
        // A record or a device error reloads its own computer (its "devices" is announced), which
        // redraws its rows: here the rows only have to follow the list, and a list as shown
        // costs nothing more. New rows come collapsed, and a view that was reset forgot every
        // row's state: those get their expanded state back, before the outline's layout.
        const QList<NodePtr> listed = listedOf(named);
        listChanged = listed != m_model->nodes();
        // A reset would close an editor: rows come one by one while the user edits.
        const QList<NodePtr> inserted = listChanged ? m_model->followNodes(listed, !m_devicesView->editing()) : QList<NodePtr>();
        for (const NodePtr& node : m_devicesView->takeExpandedStatesForgotten() ? m_model->nodes() : inserted)
            applyExpanded(node.get());
    } else if (auto* node = qobject_cast<Node*>(item)) {
        m_model->reloadNode(node);
        nodes.append(node);
    } else if (auto* device = qobject_cast<Device*>(item)) {
        m_model->reloadDevice(device);
    }
    if (selected) {
        postToMainQueue(this, [this, selected] {
            if (selected && m_devicesView && m_devicesView->selectedItem() != selected)
                m_devicesView->setSelectedItem(selected);
        });
    }
    postToMainQueue(this, [this, nodes, listChanged, redrawn = QPointer<QObject>(item)] {
        for (const QPointer<Node>& node : nodes)
            if (node)
                applyExpanded(node);
        if (!m_devicesView)
            return;
        if (listChanged)
            m_devicesView->viewport()->update();
        else if (redrawn)
            redrawRowsOf(redrawn);
    });
    moveInvitesPopoverToItsRow();
}

void CVDevicesPageController::redrawRowsOf(QObject* item)
{
    // Only the item's rows can look different: the rest of the outline is left as drawn, and a
    // computer far from the rows shown costs no drawing at all.
    const QModelIndex index = m_model->indexOfItem(item);
    if (!index.isValid())
        return;
    const int children = m_model->rowCount(index);
    const QModelIndex last = children > 0 && m_devicesView->isExpanded(index) ? m_model->index(children - 1, 0, index) : index;
    if (!m_devicesView->mayShowRows(index, last))
        return;
    QRect rows = m_devicesView->visualRect(index);
    if (last != index)
        rows |= m_devicesView->visualRect(last);
    QWidget* viewport = m_devicesView->viewport();
    const QRect shown = QRect(0, rows.top(), viewport->width(), rows.height()).intersected(viewport->rect());
    if (!shown.isEmpty())
        viewport->update(shown);
}

void CVDevicesPageController::subscribeOnDevices(Node* node)
{
    if (node->hasDevicesSubscription())
        return;
    // The whole reload that subscribes makes the rows from the devices as they are: only later
    // changes reload them, not the call the subscription makes at once (a burst of thousands
    // of computers would post a reload for each).
    const QPointer<Node> guarded(node);
    const auto subscribed = std::make_shared<bool>(false);
    node->subscribeOnceOnDevices(this, [this, guarded, subscribed](const QList<DevicePtr>&) {
        if (guarded && *subscribed)
            reloadObject(guarded);
    });
    *subscribed = true;
}

void CVDevicesPageController::applyExpanded(Node* node)
{
    const QModelIndex index = m_model->indexOfNode(node);
    if (index.isValid() && m_devicesView->isExpanded(index) != node->expanded())
        m_devicesView->setExpanded(index, node->expanded());
}

QMenu* CVDevicesPageController::menuForItem(QObject* item)
{
    QMenu* menu = nullptr;
    if (auto* node = qobject_cast<Node*>(item)) {
        if (node->hasHost())
            return nullptr;
        menu = m_nodeMenu;
    } else if (auto* device = qobject_cast<Device*>(item)) {
        menu = device->node() && device->node()->local() ? m_localDeviceMenu : m_remoteDeviceMenu;
        // The menus are shared by every row: the marks must be this device's.
        if (const ConnectionPtr connection = device->connection())
            markCompression(menu, connection->compression());
    } else {
        return nullptr;
    }
    setRepresentedObject(item, menu);
    return menu;
}

bool CVDevicesPageController::validateMenuItem(const QAction* item) const
{
    return validateDevicesPageMenuItem(delegate() && delegate()->activePageController() == this, deviceForMenuItem(item),
                                       menuActionOf(item), menuTagOf(item))
        .enabled;
}

Device* CVDevicesPageController::selectedDevice() const
{
    return m_devicesView ? qobject_cast<Device*>(m_devicesView->selectedItem()) : nullptr;
}

Device* CVDevicesPageController::deviceForMenuItem(const QAction* item) const
{
    if (auto* device = qobject_cast<Device*>(representedObject(item)))
        return device;
    return selectedDevice();
}

void CVDevicesPageController::performMenuItem(QAction* item)
{
    // Menus run only what their validation allows, also when triggered directly.
    if (!validateMenuItem(item))
        return;
    const DevicesPageMenuAction action = menuActionOf(item);
    if (action.kind == DevicesPageMenuAction::Kind::RenameNode) {
        editItem(representedObject(item));
        return;
    }
    if (action.kind != DevicesPageMenuAction::Kind::Device)
        return;
    Device* device = deviceForMenuItem(item);
    if (!device)
        return;
    const MenuItemTag sender = menuTagOf(item);
    switch (action.deviceAction) {
    case DeviceMenuAction::LockDevice:
        device->lockDevice(sender);
        break;
    case DeviceMenuAction::UnlockDevice:
        device->unlockDevice(sender);
        break;
    case DeviceMenuAction::DisconnectDevice:
        device->disconnectDevice(sender);
        break;
    case DeviceMenuAction::ConnectDevice:
        device->connectDevice(sender);
        break;
    case DeviceMenuAction::ForgetDevice:
        device->forgetDevice(sender);
        break;
    case DeviceMenuAction::ChangeCompression:
        device->changeCompression(sender);
        break;
    case DeviceMenuAction::AcceptInvite:
        device->acceptInvite(sender);
        break;
    case DeviceMenuAction::DeclineInvite:
        device->declineInvite(sender);
        break;
    case DeviceMenuAction::EditDescription:
        editItem(device);
        break;
    case DeviceMenuAction::ShowInvites:
        requestInvites(device);
        break;
    }
}

void CVDevicesPageController::editItem(QObject* item)
{
    if (!m_devicesView || !item)
        return;
    const QModelIndex index = m_model->indexOfItem(item);
    if (!index.isValid())
        return;
    m_devicesView->setSelectedItem(item);
    m_devicesView->scrollTo(index);
    m_devicesView->edit(index);
}

std::optional<QRect> CVDevicesPageController::invitesAnchor(const Device* device) const
{
    const QModelIndex index = m_model ? m_model->indexOfDevice(device) : QModelIndex();
    if (!index.isValid() || !m_devicesView)
        return std::nullopt;
    const QRect row = m_devicesView->visualRect(index);
    return QRect(m_devicesView->viewport()->mapTo(m_devicesView->window(), row.topLeft()), row.size());
}

void CVDevicesPageController::requestInvites(Device* device)
{
    const std::optional<QRect> anchor = invitesAnchor(device);
    if (!anchor)
        return;
    CVLogInfo("Invites of device {}", device->deviceId());
    emit invitesPopoverRequested(device, *anchor);
}

void CVDevicesPageController::followInvitesPopover()
{
    InvitesPopover& popover = InvitesPopover::instance();
    connect(this, &CVDevicesPageController::invitesPopoverRequested, this, [this](Device* device, const QRect& anchor) {
        if (m_devicesView)
            InvitesPopover::instance().showBelowRect(anchor, m_devicesView->window(), device);
    });
    const auto highlightShown = [this] {
        if (m_devicesView)
            m_devicesView->setInvitesShownFor(InvitesPopover::instance().shownDevice());
    };
    connect(&popover, &InvitesPopover::deviceChanged, this, highlightShown);
    connect(&popover, &InvitesPopover::isShownChanged, this, highlightShown);
    highlightShown();
}

void CVDevicesPageController::moveInvitesPopoverToItsRow()
{
    const QPointer<Device> shown(InvitesPopover::instance().shownDevice());
    if (!shown)
        return;
    // After the reload has laid the rows out again.
    postToMainQueue(this, [this, shown] {
        InvitesPopover& popover = InvitesPopover::instance();
        if (!shown || popover.shownDevice() != shown || !m_devicesView)
            return;
        if (const std::optional<QRect> anchor = invitesAnchor(shown))
            popover.showBelowRect(*anchor, m_devicesView->window(), shown);
    });
}

void CVDevicesPageController::addNotificationArea(QWidget* bar)
{
    addBannerView(bar, true);
}

void CVDevicesPageController::addBannerView(QWidget* view, bool prepend)
{
    if (!m_stackLayout)
        return;
    CVAutoLayout::removeFromSuperview(view);
    view->setParent(m_stackView);
    m_stackLayout->insertWidget(prepend ? 0 : m_stackLayout->count(), view);
    view->show();
}

void CVDevicesPageController::updateBanners(const QJsonObject& banners)
{
    if (!m_stackLayout) {
        // Applied when the page is first shown.
        for (auto it = banners.begin(); it != banners.end(); ++it)
            m_pendingBanners.insert(it.key(), it.value());
        return;
    }
    for (const QString& bannerId : bannerIdsInOrder(banners)) {
        const QJsonObject banner = banners.value(bannerId).toObject();
        CVLogInfo("banner #{}: {}", bannerId, QString::fromUtf8(QJsonDocument(banner).toJson(QJsonDocument::Compact)));
        if (bannerIsValid(banner))
            addBanner(bannerId, banner);
        else
            removeBanner(bannerId);
    }
}

QStringList CVDevicesPageController::shownBannerIds() const
{
    QStringList ids;
    if (!m_stackLayout)
        return ids;
    for (int i = 0; i < m_stackLayout->count(); ++i) {
        QWidget* widget = m_stackLayout->itemAt(i)->widget();
        for (auto it = m_banners.cbegin(); it != m_banners.cend(); ++it)
            if (it.value()->view() == widget)
                ids.append(it.key());
    }
    return ids;
}

void CVDevicesPageController::addBanner(const QString& bannerId, const QJsonObject& banner)
{
    CVNotificationController*& controller = m_banners[bannerId];
    if (!controller)
        controller = new CVNotificationController(this);
    const QJsonValue url = banner.value(QStringLiteral("url"));
    controller->set(bannerType(banner), banner.value(QStringLiteral("text")).toString(),
                    url.isString() ? QUrl(url.toString()) : QUrl());
    addBannerView(controller->view(), false);
}

void CVDevicesPageController::removeBanner(const QString& bannerId)
{
    CVNotificationController* controller = m_banners.take(bannerId);
    if (!controller)
        return;
    CVAutoLayout::removeFromSuperview(controller->view());
    controller->deleteLater();
}

void CVDevicesPageController::logIn()
{
    if (!delegate())
        return;
    if (CVLoginPageController* login = delegate()->activateLogin())
        login->notifyInfo(Localizer::localizedStringForKey(QStringLiteral("please-login")));
}
