#pragma once

#include "AppDelegate.h"
#include "CorvantiDll.h"
#include "ScratchFolder.h"
#include "ScriptedLibrary.h"
#include "UserDefaults.h"
#include "model/Model.h"

#include <QMainWindow>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

// The application's pages in a window over a scripted library, with user defaults of their own.
// Members are declared in the order they must be made (and go in the reverse one).
class AppWindowFixture : public ::testing::Test
{
protected:
    corvanti::test::ScratchFolder scratch;
    ScriptedLibrary library;
    CorvantiDll bridge{ScriptedLibrary::api()};
    Model model;
    QMainWindow window;
    UserDefaults defaults{std::make_unique<QSettings>(QString::fromStdString(scratch / "defaults.ini"), QSettings::IniFormat)};
    AppDelegate app{&window, {"corvanti", "--no-setup"}, defaults};

    // The bridge and the model in place, then every page built.
    void setUpPages()
    {
        app.setBridge(&bridge);
        app.setModel(&model);
        app.setupPages();
    }
};
