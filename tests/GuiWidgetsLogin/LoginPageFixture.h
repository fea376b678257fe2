#pragma once

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "text/Localizer.h"
#include "OpenedUrls.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationView.h"
#include "model/Model.h"
#include "pages/CVLoginPageController.h"

#include <QTest>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

inline QString L(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

// The application's pages over a started scripted bridge, the login page shown in its window.
class LoginPage : public ScriptedBridgeWindowFixture
{
protected:
    CVLoginPageController* login = nullptr;

    void SetUp() override
    {
        setUpPages();
        login = app.loginController;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_EQ(app.activateLogin(), login);
    }

    // The notice on the page, empty when no bar is shown.
    QString notice() const
    {
        CVNotificationController* bar = login->notification();
        return bar->view()->parentWidget() == login->page() ? bar->text() : QString();
    }
    CVNotificationType noticeType() const { return login->notification()->notificationView()->type(); }

    // The runner posts the result's handler once the page stopped; this runs it.
    static void settle() { QCoreApplication::processEvents(); }

    void type(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
};
