// The invites popover over the devices page: opened from a device row or its menu, sending and
// deleting invites through the library (by the pointer and by the keyboard), following another
// device, and closing when its device leaves its computer's list or the user logs out; its
// content, typed address included, stays from one opening to the next.

#include "Alerts.h"
#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "JsonObjectFromText.h"
#include "WhenShown.h"
#include "text/Localizer.h"
#include "invites/CVInvitesTable.h"
#include "invites/CVInvitesTableModel.h"
#include "invites/CVInvitesViewController.h"
#include "invites/InvitesPopover.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDeviceCellView.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The ids of the invites come back in the expected delete calls: "5" is the second row of device
// a. The three states of a's invites cover the three texts of the status column.
const char* const kLocal = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
    "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online", "invites": [
                    {"id_invite": "4", "email": "bo@x.org", "status": "created"},
                    {"id_invite": "5", "email": "cy@x.org", "status": "accepted"},
                    {"id_invite": "6", "email": "di@x.org", "status": "unknown"}]},
                {"id_device": "b", "usb_info": {"class": 3}, "status": "online", "invites": [
                    {"id_invite": "9", "email": "ed@x.org", "status": "created"}]}]})";
// The same computer with device b gone, which is what closes a popover opened for b.
const char* const kLocalWithoutB = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
    "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"}]})";
// A second computer, whose updates must not disturb a popover on the first one.
const char* const kOther = R"({"id_comp": "2", "comp_name": "desk", "status": "online",
    "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "online"}]})";

// Runs each test against the devices page with two computers in the model and a scripted library
// behind it. The popover is one shared instance that outlives a single test, so every test must
// leave it hidden. Helpers look up devices, rows and controller again on each use, because updates
// may replace them.
class InvitesPopoverTest : public ScriptedBridgeWindowFixture
{
protected:
    // Alerts answered by the script; a test that resets it meets the real ones.
    std::optional<CVAlert::Script> alerts{std::in_place};

    void SetUp() override
    {
        setUpPages();
        model.logIn();
        // The user's own address, which the refusal test below types in other letter case.
        model.setEmail(QStringLiteral("me@x.org"));
        model.updateNodeFromJson(JsonObjectFromText(kLocal));
        model.updateNodeFromJson(JsonObjectFromText(kOther));
        app.activateDevices();
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The tests click on rows and compare positions with them, so the rows must have been laid
        // out first.
        ASSERT_TRUE(waitUntil([this] { return view()->visualRect(indexOf(device("a"))).height() > 0; }));
    }

    void TearDown() override
    {
        // Hidden while this test's window and model still exist, as the next test meets the same
        // instance. The events handled afterwards finish what the closing has queued.
        popover().hide();
        QCoreApplication::processEvents();
    }

    static InvitesPopover& popover() { return InvitesPopover::instance(); }
    CVInvitesViewController* controller() const { return popover().controller(); }
    CVDevicesView* view() const { return app.devicesController->devicesView(); }
    Device* device(const char* id) const
    {
        // Looks only in computer "1", so device c is not found here. The caller does not own the
        // pointer and should ask again after an update.
        return model.findNodeWithId(QStringLiteral("1"))->deviceWithId(QString::fromLatin1(id)).get();
    }
    QModelIndex indexOf(Device* shown) const { return view()->devicesModel()->indexOfItem(shown); }

    // The row's invites button, as a click on it.
    void openFor(Device* shown)
    {
        view()->clickPart(indexOf(shown), int(CVDeviceCellView::Part::Invites));
        // Both conditions are needed: when the popover moves from one device to another, it is
        // already visible while it still shows the first. A failure here leaves only this helper,
        // not the test.
        ASSERT_TRUE(waitUntil([shown] { return popover().shownDevice() == shown && popover().popover()->isVisible(); }));
    }

    // The displayed texts of one column, top to bottom, read from the table's model and not from
    // the device.
    QStringList column(const char* identifier) const
    {
        QAbstractItemModel* rows = controller()->invitesTable()->model();
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts.append(rows->index(row, CVInvitesTableModel::columnWithIdentifier(QString::fromLatin1(identifier))).data().toString());
        return texts;
    }

    // Returns the oldest library call that no earlier nextCall() has returned, waiting for it if
    // needed. The first use waits for one call and returns calls()[0], the second waits for two
    // and returns calls()[1]. Tests must therefore take the calls in the order they were made.
    std::string nextCall()
    {
        const size_t seen = handled++;
        return bridge.waitForCalls(seen + 1) ? bridge.calls()[seen] : "no call";
    }

    // Calls taken so far. When it equals the size of bridge.calls(), nothing unexpected was sent.
    size_t handled = 0;
};

} // namespace

TEST_F(InvitesPopoverTest, ShowsTheRowsInvitesBelowTheRow)
{
    openFor(device("a"));
    EXPECT_EQ(view()->invitesShownFor(), device("a"));
    EXPECT_EQ(column("email"), (QStringList{"bo@x.org", "cy@x.org", "di@x.org"}));
    // "created" reads as Invited and "accepted" as Accepted, while a status that is not known
    // leaves the cell empty.
    EXPECT_EQ(column("status"), (QStringList{"Invited", "Accepted", ""}));

    // As wide as the row, just below it; the table area sized to three rows and one of room.
    QFrame* frame = popover().popover();
    const QRect row = view()->visualRect(indexOf(device("a")));
    EXPECT_EQ(frame->width(), row.width());
    // The bottom of a QRect is its last line of pixels, so one more is the first line below the
    // row: a row at 0 of height 50 ends at 49 and the popover begins at 50.
    EXPECT_EQ(frame->geometry().topLeft(), view()->viewport()->mapToGlobal(row.bottomLeft() + QPoint(0, 1)));
    EXPECT_GE(frame->height(), row.height());
    EXPECT_EQ(controller()->tableArea()->height(), 4 * 20);
    EXPECT_EQ(controller()->tableTop(), 20);
    EXPECT_TRUE(controller()->invitesTable()->isVisible());
    // The keyboard goes to the address field on opening, so typing needs no click first.
    EXPECT_EQ(QApplication::focusWidget(), controller()->emailTextfield());
}

TEST_F(InvitesPopoverTest, TheRowsMenuOpensItToo)
{
    // "Share…" of a device of this computer, from the menu that Shift+F10 opens on the row.
    QMenu* menu = view()->menuForEvent(view()->visualRect(indexOf(device("a"))).center());
    ASSERT_NE(menu, nullptr);
    // The menu is never shown here, so the signal is sent by hand for whatever prepares the items
    // on opening.
    emit menu->aboutToShow();
    // Found by its localized text, so the test does not depend on the item's place in the menu.
    const QString share = Localizer::localizedStringForKey(QStringLiteral("LocalDevice_ShowInvites"), QStringLiteral("MainMenu"));
    QAction* item = nullptr;
    for (QAction* each : menu->actions())
        if (each->text() == share)
            item = each;
    ASSERT_NE(item, nullptr);
    // Checked first because triggering a disabled action does nothing, and the wait below would
    // then fail without saying why.
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(waitUntil([this] { return popover().shownDevice() == device("a") && popover().popover()->isVisible(); }));
    EXPECT_EQ(column("email"), (QStringList{"bo@x.org", "cy@x.org", "di@x.org"}));
}

TEST_F(InvitesPopoverTest, SendsAndDeletesThroughTheLibrary)
{
    openFor(device("a"));
    QLineEdit* field = controller()->emailTextfield();
    QPushButton* send = controller()->sendButton();
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(field, QStringLiteral("new@x"));
    // "new@x" is not yet a complete address; the button is enabled only once ".org" follows.
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(field, QStringLiteral(".org"));
    ASSERT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(nextCall(), "CV_MakeInviteAsync(1,a,new@x.org,-1)");
    // The address stays in the field while the answer is outstanding.
    EXPECT_EQ(field->text(), QStringLiteral("new@x.org"));
    // Plays the library's answer to the latest call; without it the invite would remain pending.
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});

    // The delete link of the second row; the keyboard stays in the field.
    CVInvitesTable* table = controller()->invitesTable();
    const QModelIndex link = table->model()->index(1, CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button")));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(link).center());
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(5,-1)");
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Refused: the invite stays, the row says why, and the popover stays open over it.
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "not_found"}});
    EXPECT_EQ(device("a")->error(), Localizer::localizedStringForKey(QStringLiteral("device/delete-invite-error")));
    EXPECT_TRUE(waitUntil([this] { return popover().shownDevice() == device("a") && popover().popover()->isVisible(); }));
    EXPECT_EQ(column("email"), (QStringList{"bo@x.org", "cy@x.org", "di@x.org"}));
    // The index is made again because the refusal may have refreshed the rows; only the column
    // number is reused from the old one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, link.column())).center());
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(5,-1)");
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});
    // The device drops the withdrawn invite and the table follows.
    EXPECT_TRUE(waitUntil([this] { return column("email") == QStringList{"bo@x.org", "di@x.org"}; }));
    // Two invites are left, and with the spare row that makes 60 pixels.
    EXPECT_EQ(controller()->tableArea()->height(), 3 * 20);
}

TEST_F(InvitesPopoverTest, EnterInTheFieldSendsAndTabReachesTheButton)
{
    openFor(device("a"));
    QLineEdit* field = controller()->emailTextfield();
    EXPECT_EQ(field->accessibleName(), Localizer::localizedStringForKey(QStringLiteral("invite/email.placeholder")));
    EXPECT_EQ(controller()->invitesTable()->accessibleName(), Localizer::localizedStringForKey(QStringLiteral("invites-list-name")));
    QAbstractItemModel* rows = controller()->invitesTable()->model();
    const int deleteColumn = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button"));
    // The link is painted in a cell and is no widget of its own, so the model has to supply its
    // name to assistive technology.
    EXPECT_EQ(rows->index(0, deleteColumn).data(Qt::AccessibleTextRole).toString(),
              Localizer::localizedStringForKey(QStringLiteral("invite/delete.button")))
        << "the painted delete link has a name";
    QTest::keyClicks(field, QStringLiteral("new@x"));
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a call sent by mistake the chance to arrive before the list is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bridge.calls().empty()) << "no invite to an address that is not one";

    // Added to the "new@x" still in the field, which completes the address.
    QTest::keyClicks(field, QStringLiteral(".org"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(nextCall(), "CV_MakeInviteAsync(1,a,new@x.org,-1)");
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});
    // The sent address is gone; the send button waits for the next one.
    ASSERT_TRUE(waitUntil([field] { return field->text().isEmpty(); }));
    // Tab passes over a disabled button, so the field needs a valid address before Tab can reach
    // it.
    QTest::keyClicks(field, QStringLiteral("next@x.org"));

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controller()->sendButton());
}

TEST_F(InvitesPopoverTest, TabReachesTheDeleteLinksWhichEnterSpaceOrDeletePress)
{
    openFor(device("a"));
    CVInvitesTable* table = controller()->invitesTable();
    const int deleteColumn = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button"));
    const int statusColumn = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("status"));
    // From the field past the send button (disabled while the field is empty) into the table,
    // on the first row's link.
    for (int stop = 0; stop < 3 && QApplication::focusWidget() != table; ++stop)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // At most three Tabs are pressed, so a broken tab order fails here and does not loop for ever.
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->currentIndex(), table->model()->index(0, deleteColumn));
    EXPECT_EQ(table->currentIndex().data(Qt::AccessibleTextRole).toString(),
              Localizer::localizedStringForKey(QStringLiteral("invite/delete.button")));

    // The link the keyboard is on wears the focus frame.
    QTest::keyClick(table, Qt::Key_Down);
    const QModelIndex second = table->model()->index(1, deleteColumn);
    ASSERT_EQ(table->currentIndex(), second);
    table->viewport()->repaint();
    const QImage shown = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(second);
    // Looks one pixel inside the left edge at half height, where the frame is drawn. The grabbed
    // image is in device pixels, so the point is scaled: at a ratio of 2, (101, 30) is read at
    // (202, 60).
    EXPECT_EQ(shown.pixelColor(QPoint(cell.left() + 1, cell.center().y()) * shown.devicePixelRatio()).rgb(),
              table->palette().color(QPalette::Highlight).rgb());

    // Enter on it withdraws that invite, as the click does; the keyboard stays on that row.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(5,-1)");
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});
    EXPECT_TRUE(waitUntil([this] { return column("email") == QStringList{"bo@x.org", "di@x.org"}; }));
    EXPECT_TRUE(waitUntil([table, second] { return table->currentIndex() == second; }));

    // Enter or Space elsewhere in the row does nothing; Delete withdraws the row's invite.
    QTest::keyClick(table, Qt::Key_Left);
    // The status column lies directly left of the link, so one Left leaves the link but stays in
    // the row.
    ASSERT_EQ(table->currentIndex().column(), statusColumn);
    QTest::keyClick(table, Qt::Key_Space);
    QTest::keyClick(table, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Every call so far has been taken by nextCall(), so a larger count would mean an extra one.
    EXPECT_EQ(bridge.calls().size(), handled) << "only the link is pressed by Enter or Space";
    QTest::keyClick(table, Qt::Key_Delete);
    // This call gets no answer, so nothing is removed, and Up then leads from row 1 to row 0.
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(6,-1)");
    // Space on the first row's link.
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Right);
    ASSERT_EQ(table->currentIndex(), table->model()->index(0, deleteColumn));
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(4,-1)");
}

TEST_F(InvitesPopoverTest, SecondDeviceReplacesTheRowsAndClosingDropsThePopover)
{
    openFor(device("a"));
    // The guarded pointer turns null when the frame is destroyed, which is how the test sees it
    // go.
    const QPointer<QFrame> first = popover().popover();
    openFor(device("b"));
    // Switching devices keeps the same frame and changes only its rows.
    EXPECT_EQ(popover().popover(), first);
    EXPECT_EQ(column("email"), QStringList{"ed@x.org"});
    EXPECT_EQ(view()->invitesShownFor(), device("b"));

    popover().hide();
    EXPECT_FALSE(popover().isShown());
    EXPECT_EQ(view()->invitesShownFor(), nullptr);
    // The popover counts as closed at once, but its frame is destroyed later, so this has to be
    // waited for.
    EXPECT_TRUE(waitUntil([&first] { return first.isNull(); }));
    openFor(device("a"));
    EXPECT_NE(popover().popover(), nullptr);
    EXPECT_EQ(column("email").size(), 3);
}

TEST_F(InvitesPopoverTest, ClosesWhenItsDeviceLeavesItsComputer)
{
    // Opened for b because the shorter list used below still contains a.
    openFor(device("b"));
    // Another computer's update, and the local one that still lists it, leave it open.
    app.corvantiComputer(&bridge.dll(), JsonObjectFromText(kOther));
    app.corvantiComputer(&bridge.dll(), JsonObjectFromText(kLocal));
    // A close might be queued and not immediate, so pending events run before the popover is taken
    // to have stayed open.
    QCoreApplication::processEvents();
    EXPECT_TRUE(popover().isShown());

    app.corvantiComputer(&bridge.dll(), JsonObjectFromText(kLocalWithoutB));
    EXPECT_TRUE(waitUntil([] { return !popover().isShown(); }));
    EXPECT_EQ(popover().popover(), nullptr);
}

TEST_F(InvitesPopoverTest, ClosesOnLogOut)
{
    openFor(device("a"));
    model.logOut();
    // Checked without waiting: the popover must be closed by the time logOut() returns.
    EXPECT_FALSE(popover().isShown());
    EXPECT_EQ(popover().popover(), nullptr);
}

TEST_F(InvitesPopoverTest, FollowsItsRowWhenTheRowsMove)
{
    openFor(device("b"));
    // Looks up device and row on each call, as the update below changes the order of the rows.
    const auto belowRowOfB = [this] {
        const QRect row = view()->visualRect(indexOf(device("b")));
        return popover().popover()->geometry().topLeft() == view()->viewport()->mapToGlobal(row.bottomLeft() + QPoint(0, 1));
    };
    ASSERT_TRUE(belowRowOfB());
    const int before = popover().popover()->y();
    // Lists b before a, so b's row moves up from second to first. Its record has no invites this
    // time, which empties the table as well.
    app.corvantiComputer(&bridge.dll(), JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "b", "usb_info": {"class": 3}, "status": "online"},
                    {"id_device": "a", "usb_info": {"class": 8}, "status": "online"}]})"));
    // The smaller y shows that the popover has moved, the second condition that it stopped right
    // below its row.
    EXPECT_TRUE(waitUntil([&] { return popover().popover()->y() < before && belowRowOfB(); }));
    EXPECT_TRUE(popover().isShown());
    // Its invites went with the record: the table collapses.
    EXPECT_TRUE(column("email").isEmpty());
    EXPECT_FALSE(controller()->invitesTable()->isVisible());
    // With no rows there is no spare row either, and only 2 pixels of the area remain.
    EXPECT_EQ(controller()->tableArea()->height(), 2);
    EXPECT_EQ(controller()->tableTop(), 0);
}

TEST_F(InvitesPopoverTest, TypedAddressSurvivesCloseAndReopen)
{
    openFor(device("a"));
    // Kept to compare with the content after reopening: the same widget must come back, not a new
    // one with the text copied. As Qt deletes a widget's children with it, the content has to
    // leave the frame before the frame is destroyed.
    QWidget* content = controller()->view();
    QTest::keyClicks(controller()->emailTextfield(), QStringLiteral("half@x.org"));
    const QPointer<QFrame> first = popover().popover();
    popover().hide();
    ASSERT_TRUE(waitUntil([&first] { return first.isNull(); }));

    // Another device on purpose: the typed address belongs to the popover, not to the device it
    // was typed for.
    openFor(device("b"));
    EXPECT_EQ(controller()->view(), content);
    EXPECT_EQ(controller()->emailTextfield()->text(), QStringLiteral("half@x.org"));
    EXPECT_TRUE(controller()->emailTextfield()->isVisible());
    EXPECT_TRUE(controller()->sendButton()->isEnabled());
    EXPECT_EQ(column("email"), QStringList{"ed@x.org"});
}

// An address refused with an alert (the user's own, one invited already, one the service does
// not know) is still in the open popover after the alert, with the keyboard in its field; an
// invite the service took empties the field for the next address.
TEST_F(InvitesPopoverTest, ARefusedAddressStaysAfterItsAlertASentOneGoes)
{
    // Without the script the alerts open as real message boxes, which the test must close itself.
    alerts.reset();
    openFor(device("a"));
    QLineEdit* field = controller()->emailTextfield();
    // Types an address, presses Return, plays the library's answer and expects exactly one alert,
    // after which the popover is as before with the address still in it.
    const auto send = [&](const char* address, const std::function<void()>& answer, const char* what) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(address));
        int shown = 0;
        // Set up before Return is pressed, so that a box which opens during the key press is
        // closed too.
        WhenShown<QMessageBox> close([&shown](QMessageBox* box) {
            ++shown;
            box->reject();
        });
        QTest::keyClick(field, Qt::Key_Return);
        answer();
        EXPECT_TRUE(waitUntil([&shown] { return shown == 1; })) << what;
        EXPECT_TRUE(waitUntil([this] {
            return popover().shownDevice() == device("a") && popover().popover()->isVisible()
                && QApplication::focusWidget() == controller()->emailTextfield();
        })) << what;
        EXPECT_EQ(field->text(), QString::fromLatin1(address)) << what;
    };
    // Differs from the user's address only in case, so the comparison has to ignore case. No
    // answer is played, as the address is refused before any call.
    send("ME@x.org", [] {}, "own address");
    send("cy@x.org", [] {}, "invited already");
    // Neither of the first two addresses reached the library.
    EXPECT_TRUE(bridge.calls().empty());
    // Only this address is refused by the service, so the call is taken and answered before the
    // alert can appear.
    send("nobody@x.org", [this] {
        ASSERT_EQ(nextCall(), "CV_MakeInviteAsync(1,a,nobody@x.org,-1)");
        bridge.finish(bridge.lastId(), QJsonObject{{"error", "user_not_found"}});
    }, "unknown to the service");

    field->clear();
    QTest::keyClicks(field, QStringLiteral("new@x.org"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(nextCall(), "CV_MakeInviteAsync(1,a,new@x.org,-1)");
    EXPECT_EQ(field->text(), QStringLiteral("new@x.org")) << "until the service took it";
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});
    EXPECT_TRUE(waitUntil([field] { return field->text().isEmpty(); }));
    EXPECT_EQ(QApplication::focusWidget(), field);
}
