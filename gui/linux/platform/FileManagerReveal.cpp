#include "platform/FileManagerReveal.h"

#include "CorvantiSite.h"
#include "GuiLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace {

// A file manager started for the call may take a while; past this the folder opens instead.
constexpr int kAnswerLimitMs = 10000;

void OpenFolderOf(const QString& path, const QString& reason)
{
    CVLogInfo("reveal: no file manager answered ({}); opening the folder", reason);
    CorvantiSite::openExternal(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void RevealFileInFileManager(const QString& path, const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        OpenFolderOf(path, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerLimitMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<> reply = *done;
        if (reply.isError())
            OpenFolderOf(path, reply.error().message());
        else
            CVLogInfo("reveal: {} shown by the file manager", path);
        done->deleteLater();
    });
}
