#pragma once

#include "pages/CVPageController.h"

#include <QJsonObject>

class QTextBrowser;

// The account's computers and their devices, kept current from the model.
class CVDevicesPageController : public CVPageController
{
    Q_OBJECT
public:
    using CVPageController::CVPageController;

    // The service's banners, shown under the page's notice.
    void updateBanners(const QJsonObject& banners);
    QJsonObject banners() const { return m_banners; }

protected:
    void viewDidLoad() override;

private:
    void scheduleReload();
    void reload();

    QPointer<QTextBrowser> m_list;
    QPointer<QObject> m_nodeObservers;
    bool m_reloadPending = false;
    QJsonObject m_banners;
};
