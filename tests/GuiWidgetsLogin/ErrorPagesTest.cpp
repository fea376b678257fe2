// The three error pages offscreen: texts, icon, support link and the upgrade button.

#include "LoginPageFixture.h"

#include "MainWindowGeometry.h"
#include "controls/CVImages.h"
#include "controls/HyperlinkTextField.h"
#include "pages/CVDaemonErrorPageController.h"
#include "pages/CVServerErrorPageController.h"
#include "pages/CVUpgradePageController.h"

#include <memory>

namespace {

// Checks three error page controllers, first each on its own and then inside the application's
// window. A table row holds a factory, localization keys, an icon name and whether the upgrade
// button belongs to the page; the fixture builds its controller from the row in SetUp, and each
// parameterized test runs once per row. The window test takes its pages from the application
// object instead, so setUpPages has to run before any page is activated there.
struct ErrorPageCase
{
    const char* name;
    std::function<CVErrorPageController*()> make;
    const char* titleKey;
    const char* messageKey;
    const char* icon;
    bool hasButton;
};

class ErrorPages : public ::testing::TestWithParam<ErrorPageCase>
{
protected:
    void SetUp() override
    {
        // The factory hands over a raw pointer and the fixture owns it from here. Each test gets a
        // new fixture, so no controller is shared between tests.
        controller.reset(GetParam().make());
        controller->view()->resize(800, 600);
        controller->view()->show();
    }
    std::unique_ptr<CVErrorPageController> controller;
};

TEST_P(ErrorPages, TitleMessageIconAndButton)
{
    const ErrorPageCase& c = GetParam();
    EXPECT_EQ(controller->title(), L(c.titleKey));
    EXPECT_EQ(controller->messageLabel()->text(), L(c.messageKey));
    const QImage icon = CVImages::named(QString::fromLatin1(c.icon));
    // Two null images compare equal, so without this stop an icon missing on both sides would pass
    // the comparison below.
    ASSERT_FALSE(icon.isNull());
    // QImage equality also compares the pixel format, which can change on the way through a
    // pixmap, so both sides are brought to ARGB32 first.
    EXPECT_EQ(controller->page()->icon().toImage().convertToFormat(QImage::Format_ARGB32),
              icon.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(controller->upgradeButton()->isVisibleTo(controller->page()), c.hasButton);
    if (c.hasButton) {
        EXPECT_EQ(controller->upgradeButton()->text(), L("upgrade-button"));
    }
    EXPECT_EQ(controller->contactSupport()->text(), L("contact-support-button"));
}

TEST_P(ErrorPages, SupportLinkOpensTheContactPageWhateverItsAddress)
{
    OpenedUrls opened;
    // The address passed in is a foreign one on purpose: the page must open its own contact page
    // and ignore the argument. Were it passed on, "elsewhere" would turn up in the recorded URL.
    controller->linkClicked(controller->contactSupport(), QUrl(QStringLiteral("https://elsewhere.example/")));
    ASSERT_EQ(opened.urls().size(), 1);
    const QString contact = opened.urls().front();
    EXPECT_TRUE(contact.contains(QStringLiteral("/contacts/"))) << contact.toStdString();
    EXPECT_FALSE(contact.contains(QStringLiteral("elsewhere")));

    // A real click on the link text opens the same page.
    const QList<HyperlinkTextField::LinkEntry> links = controller->contactSupport()->hyperlinkInfos();
    ASSERT_FALSE(links.isEmpty());
    QTest::mouseClick(controller->contactSupport(), Qt::LeftButton, {}, links.front().rect.center().toPoint());
    ASSERT_EQ(opened.urls().size(), 2);
    EXPECT_EQ(opened.urls().back(), contact);
}

TEST_P(ErrorPages, ButtonOpensTheDownloadPageOnlyOnTheUpgradePage)
{
    OpenedUrls opened;
    // click() also works on a hidden button, so the Daemon and Server rows prove that nothing is
    // opened even then.
    controller->upgradeButton()->click();
    EXPECT_EQ(opened.urls().size(), GetParam().hasButton ? 1 : 0);
    if (!opened.urls().isEmpty()) {
        EXPECT_TRUE(opened.urls().front().contains(QStringLiteral("/download.html")));
    }
    // Calls the action without the button. The list is not reset, so the Upgrade row goes from 1
    // to 2 URLs while the others stay at 0.
    controller->upgrade();
    EXPECT_EQ(opened.urls().size(), GetParam().hasButton ? 2 : 0);
}

// The last argument turns the row's name into the test's suffix, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ErrorPages, ::testing::Values(
    ErrorPageCase{"Daemon", [] { return new CVDaemonErrorPageController(nullptr); },
                  "noservice-title", "noservice-message", "error_bage_server", false},
    ErrorPageCase{"Server", [] { return new CVServerErrorPageController(nullptr); },
                  "offline-title", "offline-message", "error_bage_internet", false},
    ErrorPageCase{"Upgrade", [] { return new CVUpgradePageController(nullptr); },
                  "upgrade-title", "upgrade-message", "error_bage_upgrade", true}),
    [](const ::testing::TestParamInfo<ErrorPageCase>& info) { return std::string(info.param.name); });

// In the window, at its smallest width and wider: each page shows the whole of its message, the
// support link and its button, every line inside the page.
class ErrorPagesInTheWindow : public AppWindowFixture
{
};

TEST_F(ErrorPagesInTheWindow, ShowTheirWholeMessageAtEveryWidth)
{
    setUpPages();
    const std::pair<const char*, std::function<CVErrorPageController*()>> pages[] = {
        {"Daemon", [this] { return app.activateNoDaemon(); }},
        {"Server", [this] { return app.activateNoServer(); }},
        {"Upgrade", [this] { return app.activateUpgrade(); }},
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The height stays at the minimum throughout, so each width is tried with the least vertical
    // room. Pages are activated anew at each width, giving 4 x 3 = 12 combinations.
    for (const int width : {MainWindowGeometry::kMinimumSize.width(), 480, 700, 1200}) {
        window.resize(width, MainWindowGeometry::kMinimumSize.height());
        for (const auto& [name, activate] : pages) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
            CVErrorPageController* controller = activate();
            ASSERT_NE(controller, nullptr);
            // Delivers pending layout requests now, so that the sizes measured below belong to the
            // new width and not to the previous one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ASSERT_TRUE(waitUntil([&] { return controller->page()->isVisible() && controller->page()->width() <= width; }));
            QLabel* message = controller->messageLabel();
            // heightForWidth is the height the wrapped text needs at the label's present width; a
            // smaller label would lose lines.
            EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line of the message is cut";
            for (QWidget* shown : {static_cast<QWidget*>(message), static_cast<QWidget*>(controller->contactSupport()),
                                   static_cast<QWidget*>(controller->upgradeButton())}) {
                // The upgrade button is hidden on two of the pages, and a hidden widget has an
                // empty visible region that would fail the check below.
                if (!shown->isVisibleTo(controller->page()))
                    continue;
                SCOPED_TRACE(shown->objectName().toStdString());
                // The visible region leaves out what ancestors clip or siblings cover, so it
                // equals the full rectangle only when the whole widget shows.
                EXPECT_EQ(shown->visibleRegion(), QRegion(shown->rect())) << "wholly inside the page";
            }
            EXPECT_LE(message->width(), 420) << "the lines stay short enough to read";
        }
    }
}

} // namespace
