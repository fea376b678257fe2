#pragma once

#include "AppDelegate.h"
#include "bridge/CorvantiDll.h"
#include "ScratchFolder.h"
#include "ScriptedDeviceBridge.h"
#include "ScriptedLibrary.h"
#include "settings/UserDefaults.h"
#include "model/Model.h"

#include <QMainWindow>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

// The application's pages in a window over the bridge that Bridge holds (its dll()), with user
// defaults of their own. Bridge is a base so that it outlives the delegate that uses it; the
// members are declared in the order they must be made (and go in the reverse one).
template <typename Bridge>
class AppWindowOver : public ::testing::Test, protected Bridge
{
protected:
    corvanti::test::ScratchFolder scratch;
    Model model;
    QMainWindow window;
    UserDefaults defaults{std::make_unique<QSettings>(QString::fromStdString(scratch / "defaults.ini"), QSettings::IniFormat)};
    AppDelegate app{&window, {"corvanti", "--no-setup"}, defaults};

    // The model and the bridge in place, then every page built.
    void setUpPages()
    {
        app.setModel(&model);
        app.setBridge(&this->dll());
        app.setupPages();
    }
};

// A bridge over the scripted library, which the test starts and feeds events itself.
struct ScriptedLibraryBridge
{
    ScriptedLibrary library;
    CorvantiDll bridge{ScriptedLibrary::api()};

    CorvantiDll& dll() { return bridge; }
};

// A started bridge whose operations' calls the test ends (ScriptedDeviceBridge).
struct StartedScriptedBridge
{
    ScriptedDeviceBridge bridge;

    CorvantiDll& dll() { return bridge.dll(); }
};

using AppWindowFixture = AppWindowOver<ScriptedLibraryBridge>;
using ScriptedBridgeWindowFixture = AppWindowOver<StartedScriptedBridge>;
