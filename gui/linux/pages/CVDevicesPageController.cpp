#include "pages/CVDevicesPageController.h"

#include "AppDelegate.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <QBoxLayout>
#include <QTextBrowser>

void CVDevicesPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    m_list = new QTextBrowser(view());
    m_list->setObjectName(QStringLiteral("devicesView"));
    m_list->setFrameShape(QFrame::NoFrame);
    static_cast<QBoxLayout*>(view()->layout())->addWidget(m_list, 1);
    if (delegate() && delegate()->model()) {
        // Reload after the event that changed the list, as one pass per change.
        delegate()->model()->observe(ModelKey::nodes, this, [this] { scheduleReload(); },
                                     ModelObject::ObserveStart::Now);
    }
}

void CVDevicesPageController::scheduleReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QMetaObject::invokeMethod(this, &CVDevicesPageController::reload, Qt::QueuedConnection);
}

void CVDevicesPageController::reload()
{
    m_reloadPending = false;
    // The computers' own changes are followed until the next reload.
    delete m_nodeObservers;
    m_nodeObservers = new QObject(this);
    QString html;
    for (const NodePtr& node : delegate()->model()->nodes()) {
        for (const QString& key : {ModelKey::devices, ModelKey::status, ModelKey::displayedName})
            node->observe(key, m_nodeObservers, [this] { scheduleReload(); });
        html += QStringLiteral("<p><b>%1</b> <span style='color:#777'>%2</span><br>")
                    .arg(node->displayedName().richText(), node->status().toHtmlEscaped());
        for (const DevicePtr& device : node->devices())
            html += QStringLiteral("&nbsp;&nbsp;&nbsp;%1<br>").arg(device->name().toHtmlEscaped());
        html += QStringLiteral("</p>");
    }
    m_list->setHtml(html);
}

void CVDevicesPageController::updateBanners(const QJsonObject& banners)
{
    m_banners = banners;
}
