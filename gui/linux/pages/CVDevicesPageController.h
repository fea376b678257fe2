#pragma once

#include "pages/CVDevicesView.h"
#include "pages/CVPageController.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class CVDevicesModel;
class CVNotificationController;
class Device;
class QAction;
class QMenu;
class QVBoxLayout;

// The account's computers and their devices in an outline kept in step with the model, their
// context menus, and the service's banners stacked under the page's notification bar.
class CVDevicesPageController : public CVPageController
{
    Q_OBJECT
public:
    using CVPageController::CVPageController;

    CVDevicesView* devicesView() const { return m_devicesView; }

    // Reloads the item's rows (nullptr: all rows) after the current handler, keeping the
    // selection and the computer's expanded state.
    void reloadObject(QObject* item);
    void reloadAll() { reloadObject(nullptr); }
    // While the bridge hands a long batch over (thousands of computers in one write), a whole
    // reload waits for its end: one reload of all rows instead of one every few turns, at
    // growing size, the more of them the busier the machine.
    void setBatchArriving(bool arriving);
    // The computers listed: all, or only the online ones while "showOfflineNodes" is off.
    QList<NodePtr> rootChildren() const;

    // The context menu of a row's item; nullptr for none.
    QMenu* menuForItem(QObject* item);
    bool validateMenuItem(const QAction* item) const;
    Device* selectedDevice() const;
    Device* deviceForMenuItem(const QAction* item) const;
    // Runs a menu item of the page's menus.
    void performMenuItem(QAction* item);

    // The service's banners, shown under the page's notice.
    void updateBanners(const QJsonObject& banners);
    // The banner bars now shown, top to bottom (the page's notification bar not included).
    QStringList shownBannerIds() const;
    CVNotificationController* bannerController(const QString& bannerId) const { return m_banners.value(bannerId); }
    void addNotificationArea(QWidget* bar) override;
    void pageDidShow() override;
    // The login page, asking the user to sign in.
    void logIn() override;

signals:
    // The invites button or menu item of a device row: the invites popover opens here.
    void invitesPopoverRequested(Device* device, const QRect& anchorInWindow);

protected:
    void viewDidLoad() override;

private:
    friend class CVDevicesPageControllerTestAccess;

    void reloadNow(QObject* item);
    void postWholeReload();
    // released: the reload no longer waits for the batch arriving.
    void runWholeReload(bool released);
    // Subscribes a share of the computers not yet subscribed, so that thousands new in a batch
    // are spread over turns before the reload that lists them; true once none is left and the
    // share of the turn was not used up.
    bool subscribeSomeOnDevices();
    // Whether a whole reload waits for the batch arriving; it waits kHeldReloadAtMostMs at most,
    // so that a batch that does not end (events coming as fast as they are handled) still shows.
    bool holdWholeReload();
    // The model's named computers, and those of them that are shown.
    QList<NodePtr> namedNodes() const;
    static QList<NodePtr> listedOf(QList<NodePtr> named);
    // From now on every change of the computer's device list reloads its rows (and once now).
    void subscribeOnDevices(Node* node);
    void applyExpanded(Node* node);
    // The outline redraws the rows of the item (a computer with its devices shown) where shown.
    void redrawRowsOf(QObject* item);
    void addBannerView(QWidget* view, bool prepend);
    void addBanner(const QString& bannerId, const QJsonObject& banner);
    void removeBanner(const QString& bannerId);
    void editItem(QObject* item);
    void requestInvites(Device* device);
    // The device's row in the window's coordinates; none while the device has no row.
    std::optional<QRect> invitesAnchor(const Device* device) const;
    // The invites popover opens from the page's request; the view highlights its device.
    void followInvitesPopover();
    // Rows move when they reload: the popover follows its device's row.
    void moveInvitesPopoverToItsRow();

    QPointer<CVDevicesView> m_devicesView;
    CVDevicesModel* m_model = nullptr;
    QPointer<QWidget> m_stackView;
    QVBoxLayout* m_stackLayout = nullptr;
    QMenu* m_localDeviceMenu = nullptr;
    QMenu* m_remoteDeviceMenu = nullptr;
    QMenu* m_nodeMenu = nullptr;
    QHash<QString, CVNotificationController*> m_banners;
    QJsonObject m_pendingBanners;
    bool m_wholeReloadPosted = false;
    static constexpr int kWholeReloadSpacingMs = 50;
    static constexpr int kComputersPerSpacingMs = 50;
    QElapsedTimer m_lastWholeReload;
    bool m_batchArriving = false;
    bool m_wholeReloadHeld = false;
    QElapsedTimer m_wholeReloadHeldSince;
    static constexpr int kHeldReloadAtMostMs = 5000;
    static constexpr int kSubscriptionsPerTurn = 1000;
};
