// Saved logs are shown selected in the desktop's file manager, asked over a private session bus;
// without one that answers, their folder opens.

#include "BridgeTestSupport.h"
#include "OpenedUrls.h"
#include "ScratchFolder.h"
#include "SessionBus.h"
#include "platform/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using corvanti::test::ScratchFolder;

namespace {

// The file manager's side of the call, as a desktop offers it.
class FileManagerService : public QDBusVirtualObject
{
public:
    // One entry for each accepted call, holding the list of URLs it carried.
    QList<QStringList> shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves the message unhandled, and Qt answers the caller with a D-Bus
        // error. A call with another name or argument count therefore cannot pass as a success.
        if (message.member() != QLatin1String("ShowItems") || message.arguments().size() != 2)
            return false;
        shown << message.arguments().at(0).toStringList();
        // The caller learns of the success from this reply; without it the call would stay open
        // until it times out.
        connection.send(message.createReply());
        return true;
    }

    QString introspect(const QString&) const override { return QString(); }
};

TEST(FileManagerReveal, TheFileManagerShowsTheFileSelected)
{
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection service = bus.connect("file-manager");
    FileManagerService fileManager;
    // The object is registered before the name, so that whoever finds the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    ScratchFolder scratch;
    const QString archive = QString::fromStdString(scratch / "Corvanti logs at 2024-03-05 14-07-09.zip");
    OpenedUrls opened;
    SpdlogCapture log;

    RevealFileInFileManager(archive, bus.connect("application"));
    // The wait runs the event loop, which both the service and the caller need in this one thread.
    // The log line is the sign that the reply has come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("shown by the file manager") == 1; }, 30000));
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown.first(), QStringList({QUrl::fromLocalFile(archive).toString()}));
    // The folder is the fallback, so it must not open as well once the file manager has answered.
    EXPECT_TRUE(opened.urls().isEmpty());
}

TEST(FileManagerReveal, WithoutAnAnsweringFileManagerTheFolderOpens)
{
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ScratchFolder scratch;
    const QString archive = QString::fromStdString(scratch / "logs.zip");
    const QString folder = QUrl::fromLocalFile(QString::fromStdString(scratch.Path())).toString();

    // Two ways to have no answer: a working bus on which the service name has no owner, and a
    // connection to a socket path where no bus listens.
    const struct
    {
        const char* name;
        QDBusConnection connection;
    } cases[] = {
        {"nobody owns the name", bus.connect("application")},
        {"no bus", QDBusConnection::connectToBus("unix:path=" + QString::fromStdString(scratch / "none"), "no-bus")},
    };
    for (const auto& c : cases) {
        OpenedUrls opened;
        RevealFileInFileManager(archive, c.connection);
        // An expectation rather than an assertion, so that a failure in the first case still lets
        // the second one run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls().isEmpty(); }, 30000)) << c.name;
        EXPECT_EQ(opened.urls(), QStringList({folder})) << c.name;
    }
    // Qt keeps a named connection in a global table until it is disconnected by name, so it is
    // removed here for later tests.
    QDBusConnection::disconnectFromBus("no-bus");
}

} // namespace
