#include "AppDelegate.h"
#include "settings/UserDefaults.h"
#include "platform/DesktopIdentity.h"
#include "platform/QuitOnSignals.h"

#include <QApplication>
#include <QMainWindow>

#include <spdlog/spdlog.h>

int main(int argc, char** argv)
{
    // Before anything slow (building the application takes a while on a real display): a stop
    // asked for meanwhile then runs the clean stop once the main loop runs.
    QuitOnSignals::catchEarly();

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
