/*
 * Checks how an operation page locks itself while an operation runs and releases itself when the
 * operation ends. The test page adds a button and a counting spinner, and Finishing() makes
 * operations that deliver a ready JSON result. Each test calls view() first, because the button
 * and spinner exist only after viewDidLoad(). The first test switches the running state by hand;
 * the other two let a result arrive through the event loop and look at the handler or the notice
 * that follows.
 */
#include "WidgetTestSupport.h"

#include "text/Localizer.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationView.h"
#include "pages/CVOperationPageController.h"

#include <QJsonObject>
#include <QPushButton>

namespace {

// An operation page with one button that starts its operation and a spinner.
class TestOperationPage : public CVOperationPageController
{
public:
    using CVOperationPageController::CVOperationPageController;
    QPushButton* button = nullptr;
    CountingIndicator* spinner = nullptr;

    // Reads the button at call time, so the list holds a null pointer if it is asked for before
    // viewDidLoad() has run.
    QList<QWidget*> controlsToDisableWhenPerformingOperation() override { return {button}; }

protected:
    void viewDidLoad() override
    {
        CVOperationPageController::viewDidLoad();
        button = new QPushButton(page());
        spinner = new CountingIndicator(page());
        // Starts hidden, so that a visible spinner later can only come from start().
        spinner->hide();
    }
};

CVOperation::Ptr Finishing(const QJsonObject& result)
{
    // The result is captured by value because the operation runs its body after this function's
    // argument may be gone.
    return CVOperation::create([result](const CVOperation::Ptr& operation) { operation->sendValue(result); });
}

} // namespace

TEST(OperationPage, RunningDisablesControlsAndKeepsThePage)
{
    TestOperationPage controller(nullptr);
    controller.view();
    EXPECT_TRUE(controller.canHidePage());
    controller.startOperation(QStringLiteral("login"), controller.spinner);
    EXPECT_FALSE(controller.canHidePage());
    EXPECT_EQ(controller.operation(), QStringLiteral("login"));
    EXPECT_EQ(controller.operationProgress(), controller.spinner);
    EXPECT_FALSE(controller.button->isEnabled());
    EXPECT_FALSE(controller.spinner->isHidden());
    EXPECT_EQ(controller.spinner->starts, 1);

    // Stopping must undo each effect of the start: the name, the spinner pointer, the disabled
    // button and the hold on the page.
    controller.stopOperation();
    EXPECT_TRUE(controller.canHidePage());
    EXPECT_TRUE(controller.operation().isEmpty());
    EXPECT_EQ(controller.operationProgress(), nullptr);
    EXPECT_TRUE(controller.button->isEnabled());
    EXPECT_TRUE(controller.spinner->isHidden());
    EXPECT_EQ(controller.spinner->stops, 1);
}

TEST(OperationPage, OkHandlerRunsOnAStoppedPage)
{
    TestOperationPage controller(nullptr);
    controller.view();
    bool ran = false;
    controller.operation(QStringLiteral("login"), controller.spinner, Finishing(QJsonObject{{"error", "OK"}}),
                         {{QStringLiteral("OK"), [&](const QJsonValue& result) {
                               ran = true;
                               EXPECT_EQ(result.toObject().value("error"), QStringLiteral("OK"));
                               // These checks sit inside the handler to fix the order: the page is
                               // released first and the handler runs afterwards, so a handler can
                               // already leave the page.
                               EXPECT_TRUE(controller.button->isEnabled());
                               EXPECT_TRUE(controller.spinner->isHidden());
                               EXPECT_TRUE(controller.canHidePage());
                           }}});
    // The result does not arrive within the call itself; the page is still held here and ran turns
    // true only while waitUntil() waits.
    EXPECT_FALSE(controller.canHidePage());
    ASSERT_TRUE(waitUntil([&] { return ran; }));
}

TEST(OperationPage, UnhandledResultShowsTheGenericRedNotice)
{
    TestOperationPage controller(nullptr);
    controller.view();
    // The handler map is empty, so the "ERROR" result matches nothing and falls through to the
    // generic notice.
    controller.operation(QStringLiteral("login"), controller.spinner, Finishing(QJsonObject{{"error", "ERROR"}}), {});
    ASSERT_TRUE(waitUntil([&] { return controller.canHidePage(); }));
    CVNotificationView* bar = controller.notification()->notificationView();
    EXPECT_EQ(bar->parentWidget(), controller.page());
    EXPECT_EQ(bar->type(), CVNotificationType::Red);
    EXPECT_EQ(controller.notification()->text(), Localizer::localizedStringForKey(QStringLiteral("https-operation-error")));
}
