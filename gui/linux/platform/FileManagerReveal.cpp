/*
 * Asks the desktop's file manager over D-Bus to select a file, and falls back to opening its
 * folder. Without a bus the fallback runs at once, inside the call; otherwise the answer arrives
 * later through the event loop, and an error there takes the same fallback.
 */
#include "platform/FileManagerReveal.h"

#include "CorvantiSite.h"
#include "logging/GuiLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace {

// A file manager started for the call may take a while; past this the folder opens instead.
constexpr int kAnswerLimitMs = 10000;

using NotShown = std::function<void(const QString& folder)>;

void OpenFolderOf(const QString& path, const QString& reason, const NotShown& notShown)
{
    CVLogInfo("reveal: no file manager answered ({}); opening the folder", reason);
    const QString folder = QFileInfo(path).absolutePath();
    if (!CorvantiSite::tryOpenExternal(QUrl::fromLocalFile(folder)) && notShown)
        notShown(folder);
}

} // namespace

void RevealFileInFileManager(const QString& path, const QDBusConnection& bus, NotShown notShown)
{
    // On this path notShown may run before RevealFileInFileManager returns.
    if (!bus.isConnected()) {
        OpenFolderOf(path, QStringLiteral("no session bus"), notShown);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, so a relative path is made absolute first.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerLimitMs), QCoreApplication::instance());
    // The function has returned by the time this runs, so path and notShown are captured by value.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, notShown = std::move(notShown)](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<> reply = *done;
        if (reply.isError())
            OpenFolderOf(path, reply.error().message(), notShown);
        else
            CVLogInfo("reveal: {} shown by the file manager", path);
        // The watcher is still emitting its signal here, so it is deleted later, from the event
        // loop.
        done->deleteLater();
    });
}
