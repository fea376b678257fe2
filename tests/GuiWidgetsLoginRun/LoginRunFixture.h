#pragma once

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "bridge/CorvantiApi.h"
#include "bridge/CorvantiDll.h"
#include "settings/DefaultsFile.h"
#include "logging/GuiLog.h"
#include "LibraryHarness.h"
#include "text/Localizer.h"
#include "LogCapture.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationView.h"
#include "model/Model.h"
#include "pages/CVLoginPageController.h"
#include "pages/CVSplashPageController.h"

#include <QTest>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <fstream>

// The bridge over the real control library, with the peers and the global settings that point
// the library at them.
struct RealLibraryBridge
{
    corvanti::testing::LibraryHarness peers;
    CorvantiDll bridge{corvantiLibraryApi()};

    CorvantiDll& dll() { return bridge; }
};

// The application as the program runs it (its delegate, real pages, the bridge over the real
// control library) with the local-service simulator as the service on this computer, logged
// out, and the web-service simulator as the web service; the login page shown once the service
// asks for a login.
class LoginRun : public AppWindowOver<RealLibraryBridge>
{
protected:
    static constexpr const char* kPassword = "Pa55-w0rd!Secret";

    SpdlogCapture log;
    size_t coreMark = corvanti::testing::LogCapture::Instance().Mark();
    // The account of this test: this computer, the commands of a logged-in service.
    Json::Value account;
    CVLoginPageController* login = nullptr;
    bool libraryInitialised = false;

    void SetUp() override
    {
        guiLogLevel = GuiLogError | GuiLogWarning | GuiLogInfo | GuiLogDebug | GuiLogVerbose;
        std::ifstream file(std::string(CORVANTI_TEST_SOURCE_DIR) + "/GuiWidgetsLoginRun/account.json");
        ASSERT_TRUE(Json::Reader().parse(file, account));
        ASSERT_TRUE(peers.StartLocalService());
        Json::Value local;
        local["fields"] = account["local"];
        ASSERT_TRUE(peers.Local().Script("get_local_list_dev", local));
        ASSERT_TRUE(peers.StartWebService());

        // What the program does at launch with "--no-setup", less its log files.
        corvantiLibraryApi().InitCorvantiLib();
        libraryInitialised = true;
        app.setModel(&model);
        app.setBridge(&bridge);
        defaults.registerDefaults(ReadDefaultsFile(DefaultsFilePath()));
        app.setupPages();
        app.bindWindowTitle();
        login = app.loginController;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        app.activateSplash()->doneSetup();
        ASSERT_TRUE(waitUntil([this] { return model.daemonConnected(); }, 30000));

        // The service without a certificate asks for a login.
        ASSERT_FALSE(peers.Local().SendCommand("service_status", loggedOutStatus()).empty());
        Json::Value request;
        request["name"] = "sim-host";
        request["hid"] = "hid-login-run";
        request["csr"] = corvanti::testing::LibraryHarness::CertificateRequest();
        ASSERT_FALSE(peers.Local().SendCommand("request_login", request).empty());
        ASSERT_TRUE(waitUntil([this] { return app.activePageController() == login; }, 30000)) << log.all();
    }

    void TearDown() override
    {
        // Stops the bridge and with it the library.
        if (libraryInitialised)
            app.applicationWillTerminate();
        guiLogLevel = GuiLogError | GuiLogWarning | GuiLogInfo;
        // Neither the application's lines nor the library's ever carry the password.
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        for (const auto& entry : corvanti::testing::LogCapture::Instance().Since(coreMark))
            EXPECT_EQ(entry.text.find(kPassword), std::string::npos) << entry.name << ": " << entry.text;
    }

    // The service's status before this computer has its certificate.
    static Json::Value loggedOutStatus()
    {
        Json::Value status;
        status["ssl"]["crt_exists"] = false;
        status["ssl"]["crt_valid"] = false;
        status["server"]["connected"] = true;
        status["server"]["logged"] = false;
        status["usb"]["driver_usb_ok"] = true;
        status["usb"]["driver_serial_ok"] = true;
        Json::Value fields;
        fields["status"] = status;
        return fields;
    }

    // Types both fields, clicks the button and waits (running the event loop, which starts the
    // operation) until the web service has received its request of this login.
    void typeAndLogIn(const QString& email)
    {
        const Json::Value::ArrayIndex before = peers.Web().Requests().size();
        login->emailEdit()->clear();
        QTest::keyClicks(login->emailEdit(), email);
        login->passwordEdit()->clear();
        QTest::keyClicks(login->passwordEdit(), QString::fromLatin1(kPassword));
        ASSERT_TRUE(login->loginButton()->isEnabled());
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return peers.Web().Requests().size() > before; }, 30000)) << log.all();
    }

    // The notice on the login page, empty when no bar is shown.
    QString notice() const
    {
        CVNotificationController* bar = login->notification();
        return bar->view()->parentWidget() == login->page() ? bar->text() : QString();
    }

    // The "Page switch" lines from the index of the application's lines on.
    std::vector<std::string> pageSwitches(size_t from) const
    {
        std::vector<std::string> switches;
        const std::vector<std::string> lines = log.lines();
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind("info|Page switch: ", 0) == 0)
                switches.push_back(lines[i].substr(std::string("info|Page switch: ").size()));
        }
        return switches;
    }

    static QString L(const char* key) { return Localizer::localizedStringForKey(QString::fromLatin1(key)); }
};
