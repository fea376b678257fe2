// Display side of a computer: the texts and indicator of its row and its sort order.
#include "model/Node.h"

#include "bridge/CorvantiKeys.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "model/DisplaySwitches.h"
#include "model/ModelKeys.h"
#include "model/NodeOrder.h"

QString NodeDisplayedName::plainText() const
{
    // A null host, not an empty one, marks an own computer, the same test as Node::hasHost(); an
    // empty host would still get the separator.
    return host.isNull() ? name : host + QStringLiteral(" / ") + name;
}

QString NodeDisplayedName::richText() const
{
    if (host.isNull())
        return name.toHtmlEscaped();
    // Both parts are escaped because the result is read as HTML: a name like "a<b" would otherwise
    // open a tag.
    return QStringLiteral("<b>") + host.toHtmlEscaped() + QStringLiteral("</b> / ") + name.toHtmlEscaped();
}

NodeDisplayedName Node::displayedName() const
{
    return {m_host, m_name};
}

QString Node::status() const
{
    QString text;
    if (m_online) {
        // None, one and several devices have separate texts, and {num} is filled in for several
        // only.
        const qsizetype count = m_devices.size();
        if (count == 0)
            text = Localizer::localizedStringForKey(QStringLiteral("node-no_devices-status"));
        else if (count == 1)
            text = Localizer::localizedStringForKey(QStringLiteral("node-1_device-status"));
        else
            text = Localizer::localizedStringForKey(QStringLiteral("node-n_devices-status"))
                       .replace(QStringLiteral("{num}"), QString::number(count));
    } else {
        text = Localizer::localizedStringForKey(QStringLiteral("node-offline-status"));
    }
    // The number is the service's: isolated, it cannot turn the words after it around.
    if (DisplaySwitches::instance().isOn(CVUserDefaults_showNodeId))
        text = QLatin1Char('#') + isolatedText(m_nodeId) + QStringLiteral(" - ") + text;
    return QLatin1Char('(') + text + QLatin1Char(')');
}

QString Node::imageName() const
{
    // Offline is tested first because updateFromJson() sets the two flags independently: an
    // offline computer may still have a confirmed address.
    if (!m_online)
        return QStringLiteral("offline_indicator");
    return m_extIP ? QStringLiteral("green_indicator") : QStringLiteral("yellow_indicator");
}

bool Node::validateMenuItem(const QAction*) const
{
    // A computer enables no menu item of its own.
    return false;
}

void Node::subscribeOnceOnDevices(const QObject* context, const std::function<void(const QList<DevicePtr>&)>& function)
{
    if (m_hasDevicesSubscription)
        return;
    // The flag is set before the function first runs, so a nested call made from it, or from an
    // observer of this key, returns at once instead of subscribing twice.
    changeValueForKey(ModelKey::hasDevicesSubscription, [this] { m_hasDevicesSubscription = true; });
    function(m_devices);
    // The devices are read at each call, so the function gets the list as it is then. Without a
    // context the computer itself serves as one, and the subscription lasts as long as it does.
    observe(ModelKey::devices, context ? context : this, [this, function] { function(m_devices); });
}

int Node::compare(const Node& other) const
{
    const Node& a = *this;
    const Node& b = other;
    // An own computer goes before those of other accounts while online and after them while
    // offline. Together with the local-first rule below this can form a cycle: an offline local L
    // precedes an own online O, O precedes another account's H, and H precedes L.
    if (a.hasHost() && !b.hasHost())
        return b.online() ? 1 : -1;
    if (!a.hasHost() && b.hasHost())
        return a.online() ? -1 : 1;
    if (a.hasHost() && b.hasHost() && a.host() != b.host())
        return a.host() < b.host() ? -1 : 1;
    if (!a.hasHost() && !b.hasHost() && a.local() != b.local())
        return a.local() ? -1 : 1;
    if (a.online() != b.online())
        return a.online() ? -1 : 1;
    return compareWithNumbers(a.nodeId(), b.nodeId());
}
