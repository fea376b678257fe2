/*
 * Keeps the state of one connection to a device and turns it into display texts. Two static
 * functions feed it: connect info overwrites a whole group of fields, while a connection status
 * event touches only the fields it carries. Both first decide whether the current object is kept
 * or another is obtained by id, so callers must go on with the returned pointer. Stored fields
 * change inside changeValueForKey, and the texts are computed from them on each call.
 */
#include "model/Connection.h"

#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "model/ByteCountText.h"
#include "model/Compression.h"
#include "model/Device.h"
#include "model/DisplaySwitches.h"
#include "model/JsonValues.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <cmath>

namespace {

// Kilobytes from the service as whole bytes; counters beyond any real traffic are capped.
qint64 wholeBytes(double kbytes)
{
    // The fraction of a byte is cut off: 1.5 kilobytes give 1536 bytes.
    const double bytes = std::trunc(kbytes * 1024.0);
    constexpr double limit = 4.0e18;
    // NaN and infinity must be caught before the conversion, which is undefined for them. The
    // limit of 4.0e18 lies below the largest qint64, about 9.2e18, so a clamped value converts
    // without overflow.
    if (!std::isfinite(bytes))
        return 0;
    return qint64(std::clamp(bytes, -limit, limit));
}

} // namespace

Connection::Connection(const QString& connId, Model* model)
    : m_connId(connId)
    , m_model(model)
{
    // The traffic text also depends on a program-wide switch that is no field of this object, so
    // flipping it has to be announced as a change of traffic. Passing this as context ends the
    // subscription along with the connection.
    connect(&DisplaySwitches::instance(), &DisplaySwitches::switchChanged, this, [this](const QString& key) {
        if (key == CVUserDefaults_showTraffic)
            changeValueForKey(ModelKey::traffic);
    });
}

Connection::~Connection() = default;

const ModelObject::KeyDependencies& Connection::keyDependencies() const
{
    // Lists the stored keys behind each computed text. A getter that starts to use another stored
    // key needs that key added to its row.
    static const KeyDependencies table = dependenciesFrom({
        {ModelKey::traffic, {ModelKey::kbytesIn, ModelKey::kbytesOut}},
        {ModelKey::connectedTo, {ModelKey::node, ModelKey::clientEmail, ModelKey::redirectorId, ModelKey::udp}},
    });
    return table;
}

void Connection::setDevice(Device* device)
{
    // A first device, or the same one again, passes silently. Replacing or clearing a device that
    // is set is logged as an error, but the change is still made.
    if (m_device && m_device != device) {
        CVLogError("Invalid connection info: connection #{} device changed from '{}' to '{}'", m_connId, m_device->deviceId(),
                   device ? device->deviceId() : QString());
    }
    changeValueForKey(ModelKey::device, [this, device] { m_device = device; });
}

QString Connection::idFromJson(const QJsonObject& dictionary)
{
    return jsonId(cvConnectInfoIdConnection(dictionary));
}

ConnectionPtr Connection::connectionWithId(Model* model, const QString& connId)
{
    // With a model, the lookup is left to it. Without one, each call makes a new, unattached
    // object, and a null id gives nothing.
    if (model)
        return model->connectionWithId(connId);
    return connId.isNull() ? nullptr : std::make_shared<Connection>(connId, nullptr);
}

ConnectionPtr Connection::updateConnectionFromConnectInfo(Model* model, const ConnectionPtr& current, const QJsonObject& info)
{
    const QString connId = idFromJson(info);
    const QString redirectorId = jsonId(cvIdRedirector(info));
    ConnectionPtr connection = current;
    // The current connection is kept when the ids match or the info has no id. With current "7",
    // an info for "7" updates it, while one for "8" switches to the connection with id "8".
    if (!connId.isNull() && (!current || current->connId() != connId))
        connection = connectionWithId(model, connId);
    if (!connection)
        return {};

    Connection& c = *connection;
    c.changeValueForKey(ModelKey::status, [&c, &info] { c.m_status = jsonText(cvConnectInfoStatus(info)); });
    // An empty id is stored as null because connectedTo and description test isNull to tell
    // whether a redirector is in use.
    c.changeValueForKey(ModelKey::redirectorId,
                        [&c, &redirectorId] { c.m_redirectorId = redirectorId.isEmpty() ? QString() : redirectorId; });
    c.changeValueForKey(ModelKey::udp, [&c, &info] { c.m_udp = cvIsUdp(info).toString() == CorvantiStrBool_True; });
    c.changeValueForKey(ModelKey::compression, [&c, &info] { c.m_compression = Compression::compressionFromJson(info); });
    // A client computer the model does not know yet is made without a name.
    const NodePtr client = model ? model->addNodeWithId(jsonId(cvIdCompClient(info))) : nullptr;
    // Only a bare pointer is handed over, so the connection takes no share in owning the node.
    // Without a model it is null.
    c.changeValueForKey(ModelKey::node, [&c, &client] { c.m_node = client.get(); });
    c.changeValueForKey(ModelKey::clientEmail, [&c, &info] { c.m_clientEmail = jsonText(cvEmailClient(info)); });
    return connection;
}

ConnectionPtr Connection::updateConnectionFromConnectionStatus(Model* model, const ConnectionPtr& current,
                                                               const QJsonObject& event)
{
    const QString status = jsonText(cvConnectionStatus(event));
    const QString connId = jsonId(cvEventIdConnection(event));
    ConnectionPtr connection;
    // With current "7", a "connecting" event for "8" moves on to connection "8", while any other
    // status for "8" returns "7" untouched. Without a current connection, any status looks one up
    // by the event's id.
    if (current && status != CorvantiConnStatus_Connecting) {
        // An event about another connection of the device leaves the current one.
        if (current->connId() != connId)
            return current;
        connection = current;
    } else {
        // "connecting" starts a new connection.
        connection = connectionWithId(model, connId);
    }
    if (!connection)
        return {};

    Connection& c = *connection;
    // Each part is guarded by its key, so an event carrying only statistics leaves the status and
    // the reconnect flag as they were.
    if (event.contains(CorvantiKey_Event_ConnectionStatus))
        c.changeValueForKey(ModelKey::status, [&c, &status] { c.m_status = status; });
    if (event.contains(CorvantiKey_Event_Reconnect))
        c.changeValueForKey(ModelKey::reconnect, [&c, &event] { c.m_reconnect = jsonBool(cvEventReconnect(event)); });
    if (event.contains(CorvantiKey_Event_Stats)) {
        // Once statistics are present both counters are set, and one without a numeric value
        // becomes 0.
        const QJsonObject stats = cvStats(event).toObject();
        c.changeValueForKey(ModelKey::kbytesIn, [&c, &stats] { c.m_kbytesIn = cvKbytesIn(stats).toDouble(); });
        c.changeValueForKey(ModelKey::kbytesOut, [&c, &stats] { c.m_kbytesOut = cvKbytesOut(stats).toDouble(); });
    }
    return connection;
}

QString Connection::traffic() const
{
    // Both counters must be 0 for the text to be dropped; traffic in one direction is enough to
    // show it. For example, 1536 kilobytes in and 0.5 out read "1.5 MB" and "512 bytes".
    if (!DisplaySwitches::instance().isOn(CVUserDefaults_showTraffic) || (m_kbytesIn == 0 && m_kbytesOut == 0))
        return {};
    const QString text = s(Localizer::localizedStringForKey(QStringLiteral("device-status-traffic")),
                           {{"{data_in}", byteCountText(wholeBytes(m_kbytesIn))},
                            {"{data_out}", byteCountText(wholeBytes(m_kbytesOut))}});
    return QLatin1Char('{') + text + QLatin1Char('}');
}

QString Connection::connectedToNode() const
{
    const Node* client = m_node;
    // A local client is settled first, whatever its address or name.
    if (client && client->local())
        return Localizer::localizedStringForKey(QStringLiteral("device/status:connected-to/me"));
    // Without a model there is no own address to compare with, so any non-empty client address
    // counts as another account.
    const bool otherAccount = !m_clientEmail.isNull() && m_clientEmail != (m_model ? m_model->email() : QString());
    const bool named = client && !client->name().isNull();
    // Two questions choose among four texts: another account with or without a known computer
    // name, then the own or an unknown account with or without one. A word the chosen text does
    // not need gets an empty QVariant below.
    const QString text = Localizer::localizedStringForKey(
        otherAccount ? (named ? QStringLiteral("device/status:connected-to/host-node") : QStringLiteral("device/status:connected-to/host"))
                     : (named ? QStringLiteral("device/status:connected-to/node") : QStringLiteral("device/status:connected-to/stranger")));
    // Both at once: the address and the name come from other accounts and may hold either word.
    return s(text, {{"{email}", otherAccount ? isolatedText(m_clientEmail) : QVariant()},
                    {"{node}", named ? isolatedText(client->name()) : QVariant()}});
}

QString Connection::connectedTo() const
{
    // The marks come in a fixed order, so a redirected UDP connection starts with "[R] [U] "
    // before the client's text.
    return (m_redirectorId.isNull() ? QString() : QStringLiteral("[R] ")) + (m_udp ? QStringLiteral("[U] ") : QString())
        + connectedToNode();
}

QString Connection::description() const
{
    // The three closing characters are flags at fixed places, with a dot for one not set: a
    // redirected connection without UDP but with reconnect set ends in "R.A". A missing device or
    // client leaves its part empty.
    const Node* client = m_node;
    return QStringLiteral("Conn #") + m_connId + QStringLiteral(" @ ") + (m_device ? m_device->description() : QString())
        + QStringLiteral(" <- ") + m_clientEmail + QLatin1Char('/') + (client ? client->name() : QString())
        + QStringLiteral("(#") + (client ? client->nodeId() : QString()) + QStringLiteral(") ")
        + QLatin1Char(m_redirectorId.isNull() ? '.' : 'R') + QLatin1Char(m_udp ? 'U' : '.')
        + QLatin1Char(m_reconnect ? 'A' : '.');
}
