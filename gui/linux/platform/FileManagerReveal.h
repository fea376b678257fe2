#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

// Shows a file selected in the desktop's file manager: the freedesktop call
// org.freedesktop.FileManager1.ShowItems on the session bus, made without waiting. When no
// file manager answers (no bus, no such service, an error or no answer in time), the folder
// that holds the file is opened instead (CorvantiSite::tryOpenExternal); when the desktop opens
// nothing for it either, notShown hears that folder. Main thread.
void RevealFileInFileManager(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             std::function<void(const QString& folder)> notShown = {});
