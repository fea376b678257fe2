#include "AppDelegate.h"
#include "settings/UserDefaults.h"
#include "platform/DesktopIdentity.h"

#include <QApplication>
#include <QMainWindow>

#include <spdlog/spdlog.h>

int main(int argc, char** argv)
{
    // The arguments as the process got them: QApplication takes its own options out of argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    int status = 0;
    {
        QApplication app(argc, argv);
        ApplyDesktopIdentity(app);
        QMainWindow window;
        AppDelegate delegate(&window, arguments, UserDefaults::standard());
        delegate.awakeFromNib();
        delegate.applicationDidFinishLaunching();
        window.show();
        status = app.exec();
    }
    spdlog::shutdown();
    return status;
}
