/*
 * Gives each observed property one shared text, so that the place that announces a change and the
 * place that observes it name the same key. changeValueForKey() and observe() take these
 * constants; a mistyped constant fails to compile, where a mistyped text would simply match
 * nothing. The texts are inline constants, so every source file that includes them sees the same
 * objects.
 */
#pragma once

#include <QString>

// The observation keys of the model objects' properties (the property names).
namespace ModelKey {
// Model
inline const QString nodes = QStringLiteral("nodes");
inline const QString daemonConnected = QStringLiteral("daemonConnected");
inline const QString email = QStringLiteral("email");
inline const QString serverVersion = QStringLiteral("serverVersion");
inline const QString localNode = QStringLiteral("localNode");
inline const QString loginDate = QStringLiteral("loginDate");
inline const QString loginRequest = QStringLiteral("loginRequest");
inline const QString serverLoggedIn = QStringLiteral("serverLoggedIn");
// Computed from the login date; Model changes it in logIn() and logOut() and links the two keys in
// its dependency table.
inline const QString loggedIn = QStringLiteral("loggedIn");

// Node
inline const QString host = QStringLiteral("host");
inline const QString name = QStringLiteral("name");
inline const QString devices = QStringLiteral("devices");
// Model observes this key on each listed computer and sorts the list again when it changes.
inline const QString online = QStringLiteral("online");
inline const QString extIP = QStringLiteral("extIP");
inline const QString expanded = QStringLiteral("expanded");
inline const QString hasDevicesSubscription = QStringLiteral("hasDevicesSubscription");
// Depends on the model's localNode, so Model::setLocalNode() announces it on both the old and the
// new computer.
inline const QString local = QStringLiteral("local");
inline const QString displayedName = QStringLiteral("displayedName");
inline const QString status = QStringLiteral("status");
inline const QString image = QStringLiteral("image");
inline const QString canEditName = QStringLiteral("canEditName");

// Device
inline const QString node = QStringLiteral("node");
inline const QString descriptionText = QStringLiteral("descriptionText");
inline const QString deviceStatus = QStringLiteral("deviceStatus");
inline const QString connection = QStringLiteral("connection");
inline const QString locked = QStringLiteral("locked");
// Device::corvantiOp() sets it to false before an operation starts and back to true when it ends.
inline const QString enabled = QStringLiteral("enabled");
inline const QString reconnecting = QStringLiteral("reconnecting");
inline const QString incomingInvite = QStringLiteral("incomingInvite");
inline const QString incomingInviteAccepted = QStringLiteral("incomingInviteAccepted");
// Also announced without a new value after an invite is sent or refused; the list itself follows
// with a later record.
inline const QString outgoingInvites = QStringLiteral("outgoingInvites");
inline const QString error = QStringLiteral("error");
inline const QString connected = QStringLiteral("connected");
inline const QString action = QStringLiteral("action");
// Dotted keys join two names: node.local is the device's node key and the computer's local key. If
// one of the parts is renamed, the joined text has to follow.
inline const QString nodeLocal = QStringLiteral("node.local");
inline const QString nodeOnline = QStringLiteral("node.online");
inline const QString nodeHost = QStringLiteral("node.host");
inline const QString connectionStatus = QStringLiteral("connection.status");
inline const QString connectionConnectedTo = QStringLiteral("connection.connectedTo");
inline const QString connectionTraffic = QStringLiteral("connection.traffic");

// Device display
inline const QString statusColor = QStringLiteral("statusColor");
inline const QString buttonTitle = QStringLiteral("buttonTitle");
inline const QString hasError = QStringLiteral("hasError");
inline const QString noError = QStringLiteral("noError");
inline const QString showInvitesButton = QStringLiteral("showInvitesButton");
inline const QString showAcceptButton = QStringLiteral("showAcceptButton");
inline const QString isButtonEnabled = QStringLiteral("isButtonEnabled");

// UsbDevice
inline const QString usbClass = QStringLiteral("usbClass");
inline const QString subClass = QStringLiteral("subClass");
inline const QString protocol = QStringLiteral("protocol");
inline const QString imageName = QStringLiteral("imageName");

// Connection
inline const QString device = QStringLiteral("device");
// Spelled with an underscore, unlike its constant, so the key has to be taken from here and not
// retyped from the name.
inline const QString clientEmail = QStringLiteral("client_email");
inline const QString redirectorId = QStringLiteral("redirectorId");
inline const QString udp = QStringLiteral("udp");
inline const QString compression = QStringLiteral("compression");
inline const QString reconnect = QStringLiteral("reconnect");
inline const QString kbytesIn = QStringLiteral("kbytesIn");
inline const QString kbytesOut = QStringLiteral("kbytesOut");
inline const QString traffic = QStringLiteral("traffic");
inline const QString connectedTo = QStringLiteral("connectedTo");
} // namespace ModelKey
