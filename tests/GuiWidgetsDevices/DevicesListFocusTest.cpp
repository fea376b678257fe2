// The devices list shows the row the keyboard is on as soon as it gets the focus, before any
// arrow key: that row is selected, as an arrow key would select it.

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "JsonObjectFromText.h"
#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const char* const kHereComputer = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
    "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"}]})";
const char* const kDeskComputer = R"({"id_comp": "2", "comp_name": "desk", "status": "online",
    "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "online"}]})";

// Two computers with one device each are listed, and a line edit in the same window holds the
// focus when a test begins, so that the list can then gain it.
class DevicesListFocus : public AppWindowFixture
{
protected:
    void SetUp() override
    {
        setUpPages();
        model.logIn();
        for (const char* record : {kHereComputer, kDeskComputer})
            model.updateNodeFromJson(JsonObjectFromText(record));
        app.activateDevices();
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Only top-level rows are counted here: the two computers, without their devices.
        ASSERT_TRUE(waitUntil([this] { return view()->devicesModel()->rowCount() == 2; }));
        // Something else of the window holds the focus first.
        elsewhere.setParent(window.centralWidget());
        // Giving a widget a new parent hides it, and a hidden widget cannot take the focus.
        elsewhere.show();
        elsewhere.setFocus();
        ASSERT_TRUE(waitUntil([this] { return elsewhere.hasFocus(); }));
    }

    CVDevicesView* view() const { return app.devicesController->devicesView(); }
    QModelIndex indexOf(QObject* item) const { return view()->devicesModel()->indexOfItem(item); }
    // A borrowed pointer, good only while the model still holds the node.
    Node* node(const char* id) const { return model.findNodeWithId(QString::fromLatin1(id)).get(); }

    // Destroyed before the base fixture's members. A widget leaves its parent as it is destroyed,
    // so the window does not try to delete it as well.
    QLineEdit elsewhere;
};

} // namespace

// Each case takes the focus away, prepares the current row and gives the focus back with one
// reason. The selection and the current index must then agree.
TEST_F(DevicesListFocus, TheKeyboardsRowIsSelectedAsTheListGetsTheFocus)
{
    const struct
    {
        const char* what;
        const char* current;   // the row made current (not selected) before; none: no row
        Qt::FocusReason reason;
        const char* selected;  // the row selected after
    } cases[] = {
        {"Tab into a list without a current row", nullptr, Qt::TabFocusReason, "1"},
        {"Shift+Tab into a list without a current row", nullptr, Qt::BacktabFocusReason, "1"},
        {"Tab back to a row the keyboard was on", "2", Qt::TabFocusReason, "2"},
        {"the window activated again", "2", Qt::ActiveWindowFocusReason, "2"},
    };
    for (const auto& c : cases) {
        elsewhere.setFocus();
        ASSERT_TRUE(waitUntil([this] { return elsewhere.hasFocus(); })) << c.what;
        // Clears the current index as well as the selection, so no case inherits a row from the
        // one before.
        view()->selectionModel()->clear();
        // A case without a row leaves the current index invalid; the list must then choose its
        // first row, computer "1".
        if (c.current)
            view()->selectionModel()->setCurrentIndex(indexOf(node(c.current)), QItemSelectionModel::NoUpdate);
        // Being current must not yet mean being selected, or the check after the focus change
        // would prove nothing.
        ASSERT_FALSE(view()->selectionModel()->hasSelection());

        view()->setFocus(c.reason);
        ASSERT_TRUE(waitUntil([this] { return view()->hasFocus(); })) << c.what;
        EXPECT_EQ(view()->selectedItem(), node(c.selected)) << c.what;
        EXPECT_EQ(view()->currentIndex(), indexOf(node(c.selected))) << c.what;
    }

    // A click selects the row it falls on, and only that.
    elsewhere.setFocus();
    ASSERT_TRUE(waitUntil([this] { return elsewhere.hasFocus(); }));
    view()->selectionModel()->clear();
    // The current row is deliberately not the one clicked: selecting it on focus must not win over
    // the click on "2".
    view()->selectionModel()->setCurrentIndex(indexOf(node("1")), QItemSelectionModel::NoUpdate);
    // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view.
    const QRect second = view()->visualRect(indexOf(node("2")));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(second.center().x(), second.top() + 4));
    ASSERT_TRUE(waitUntil([this] { return view()->hasFocus(); }));
    EXPECT_EQ(view()->selectedItem(), node("2"));
}
