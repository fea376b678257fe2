/*
 * Turns each asynchronous library function into a CVOperation. The wrappers convert their
 * arguments and pass a closure to signalFor, which runs it when the operation starts and files the
 * operation under the command id it returns. From then on m_activeCommands holds the operation
 * until commandResult takes it out or cancelAsyncSignals fails it.
 */
#include "bridge/CorvantiDll.h"

#include "bridge/CVJson.h"

// Each wrapper captures its arguments as UTF-8 C strings and the library function to call; the
// call itself waits for the operation's first observer. -1 asks for the command's default
// time-out.

CVOperation::Ptr CorvantiDll::signalFor(std::function<int()> start)
{
    // The operation may outlive the bridge, so the closure holds it weakly.
    const QPointer<CorvantiDll> self(this);
    return CVOperation::create([self, start = std::move(start)](const CVOperation::Ptr& operation) {
        // A bridge that is gone starts nothing, as a library that is gone would.
        const int id = self ? start() : 0;
        // An id of 0 means that no command was started and no result will come, so the operation
        // fails at once instead of waiting for ever.
        if (id == 0) {
            operation->sendError(CVOperationError{QStringLiteral("0"), -1, QJsonValue(QJsonValue::Undefined)});
            return;
        }
        // Filing after the call is early enough: results are handled in events posted to the main
        // thread, so even a very quick answer is not looked up before this returns. An id still on
        // file would have its operation replaced.
        self->m_activeCommands.insert(id, operation);
    });
}

// Only the waiting side ends here; the library is not told. A result that arrives later finds no
// operation and is dropped.
void CorvantiDll::cancelAsyncSignals()
{
    // Taken out first: a failure callback may start a new operation, which is filed anew.
    const QHash<int, CVOperation::Ptr> waiting = std::exchange(m_activeCommands, {});
    // A hash has no useful order, so operations may fail in another order than they were started.
    for (const CVOperation::Ptr& operation : waiting)
        operation->sendError(CVOperationError{QStringLiteral("offline"), -1, QJsonValue(QJsonValue::Undefined)});
}

// The methods take the device before the computer, the library the computer first. Without
// parameters an empty JSON object is sent, not a null pointer.
CVOperation::Ptr CorvantiDll::connectDevice(const QString& device, const QString& computer,
                                            const std::optional<QJsonObject>& parameters)
{
    // Copied to a local so that the closure captures the function pointer and byte arrays by
    // value, not the bridge. The arrays live in the closure, which keeps the constData() pointers
    // valid when the call is made later.
    const auto call = m_api.CV_ConnectDeviceAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8();
    const QByteArray p = parameters ? cvJson(*parameters) : QByteArrayLiteral("{}");
    return signalFor([=] { return call(c.constData(), d.constData(), p.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::disconnectDevice(const QString& device, const QString& computer)
{
    const auto call = m_api.CV_DisconnectDeviceAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8();
    return signalFor([=] { return call(c.constData(), d.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::forgetDevice(const QString& device, const QString& computer)
{
    const auto call = m_api.CV_ForgetConnectionAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8();
    return signalFor([=] { return call(c.constData(), d.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::setDescription(const QString& description, const QString& device, const QString& computer)
{
    const auto call = m_api.CV_SetDeviceDescriptionAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8(), t = description.toUtf8();
    return signalFor([=] { return call(c.constData(), d.constData(), t.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::lock(bool lock, const QString& device, const QString& computer)
{
    const auto call = m_api.CV_LockDeviceAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8();
    // Converted here to the C interface's own boolean, which the closure then carries.
    const CV_BOOL flag = lock ? 1 : 0;
    return signalFor([=] { return call(c.constData(), d.constData(), flag, -1); });
}

CVOperation::Ptr CorvantiDll::changeParameters(const QJsonObject& parameters, const QString& device, const QString& computer)
{
    const auto call = m_api.CV_ChangeExistingConnectionParametersAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8(), p = cvJson(parameters);
    return signalFor([=] { return call(c.constData(), d.constData(), p.constData(), -1); });
}

// The port goes in the library's device argument.
CVOperation::Ptr CorvantiDll::setNameForSerialPort(const QString& name, const QString& port, const QString& computer)
{
    const auto call = m_api.CV_SetComportNameAsync;
    const QByteArray c = computer.toUtf8(), d = port.toUtf8(), n = name.toUtf8();
    return signalFor([=] { return call(c.constData(), d.constData(), n.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::setNameForComputer(const QString& name, const QString& computer)
{
    const auto call = m_api.CV_SetComputerNameAsync;
    const QByteArray c = computer.toUtf8(), n = name.toUtf8();
    return signalFor([=] { return call(c.constData(), n.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::logoutComputer(const QString& computer)
{
    const auto call = m_api.CV_LogoutComputerAsync;
    const QByteArray c = computer.toUtf8();
    return signalFor([=] { return call(c.constData(), -1); });
}

// Names no computer: the library gets just the account's email and password.
CVOperation::Ptr CorvantiDll::loginWithEmail(const QString& email, const QString& password)
{
    const auto call = m_api.CV_LoginComputerAsync;
    const QByteArray e = email.toUtf8(), p = password.toUtf8();
    return signalFor([=] { return call(e.constData(), p.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::resetAllComputersWithEmail(const QString& email, const QString& password)
{
    const auto call = m_api.CV_ResetAllComputersAsync;
    const QByteArray e = email.toUtf8(), p = password.toUtf8();
    return signalFor([=] { return call(e.constData(), p.constData(), -1); });
}

// The arguments reach the library in reverse order: computer, device, email. All are strings, so a
// mix-up would compile.
CVOperation::Ptr CorvantiDll::addInvite(const QString& email, const QString& device, const QString& computer)
{
    const auto call = m_api.CV_MakeInviteAsync;
    const QByteArray c = computer.toUtf8(), d = device.toUtf8(), e = email.toUtf8();
    return signalFor([=] { return call(c.constData(), d.constData(), e.constData(), -1); });
}

// The invite's id alone is enough; no computer or device is passed.
CVOperation::Ptr CorvantiDll::deleteInvite(const QString& invite)
{
    const auto call = m_api.CV_DeleteInviteAsync;
    const QByteArray i = invite.toUtf8();
    return signalFor([=] { return call(i.constData(), -1); });
}

CVOperation::Ptr CorvantiDll::acceptInvite(const QString& invite)
{
    const auto call = m_api.CV_AcceptInviteAsync;
    const QByteArray i = invite.toUtf8();
    return signalFor([=] { return call(i.constData(), -1); });
}
