// The devices page in a window: editing a description in place while the model reloads the
// rows, the context menu of each kind of row, clicks on a row's buttons and on a computer's
// arrow, the keyboard's way to a row's buttons, the banners, and the offline computers shown
// or not.

#include "Alerts.h"
#include "AppDelegate.h"
#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "bridge/CorvantiDll.h"
#include "text/IsolatedText.h"
#include "MainWindowGeometry.h"
#include "PaintedTexts.h"
#include "ShownToolTip.h"
#include "WindowTitle.h"
#include "JsonObjectFromText.h"
#include "ScriptedLibrary.h"
#include "settings/UserDefaults.h"
#include "WhenShown.h"
#include "model/Compression.h"
#include "model/Connection.h"
#include "model/Device.h"
#include "model/DisplaySwitches.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDeviceCellView.h"
#include "pages/CVDevicesView.h"
#include "pages/CVNodeCellView.h"
#include "text/Localizer.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationLabel.h"
#include "controls/CVNotificationView.h"
#include "invites/CVInvitesTable.h"
#include "invites/CVInvitesViewController.h"
#include "invites/InvitesPopover.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>

namespace {

const char* const kLocal = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
    "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"},
                {"id_device": "b", "usb_info": {"class": 3}, "status": "online"}]})";
const char* const kOwn = R"({"id_comp": "2", "comp_name": "desk", "status": "online",
    "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "online"}]})";
const char* const kShared = R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
    "devices": [{"id_device": "e", "usb_info": {"class": 8}, "status": "online"}]})";

class DevicesPage : public AppWindowFixture
{
protected:
    void SetUp() override
    {
        setUpPages();
        model.logIn();
        for (const char* record : {kLocal, kOwn, kShared})
            model.updateNodeFromJson(JsonObjectFromText(record));
        app.activateDevices();
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(waitUntil([this] { return view()->devicesModel()->rowCount() == 3; }));
        // Rows are found by where they are drawn: wait for the window to be laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([this] {
            return view()->visualRect(view()->devicesModel()->indexOfItem(device("3", "e"))).height() == 60;
        }));
        // The first reload of each computer, posted as its rows came, has run.
        drainPostedWork();
    }

    CVDevicesPageController* page() const { return app.devicesController; }
    CVDevicesView* view() const { return page()->devicesView(); }
    Node* node(const char* id) const { return model.findNodeWithId(QString::fromLatin1(id)).get(); }
    Device* device(const char* nodeId, const char* id) const { return node(nodeId)->deviceWithId(QString::fromLatin1(id)).get(); }
    QPoint centreOf(QObject* item) const { return view()->visualRect(view()->devicesModel()->indexOfItem(item)).center(); }
    QModelIndex indexOf(QObject* item) const { return view()->devicesModel()->indexOfItem(item); }
    QStringList listedComputers() const
    {
        QStringList ids;
        for (const NodePtr& each : view()->devicesModel()->nodes())
            ids.append(each->nodeId());
        return ids;
    }
    // A click where the row draws the part, as the user does it.
    void clickOn(Device* shown, CVDeviceCellView::Part part)
    {
        const QRect row = view()->visualRect(indexOf(shown));
        const QRect frame = CVDeviceCellView::framesFor(row, *shown, view()->font()).of(part);
        ASSERT_FALSE(frame.isEmpty());
        QTest::mouseMove(view()->viewport(), frame.center());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, frame.center());
    }
    bool called(const std::string& call) const
    {
        const std::vector<std::string> calls = library.calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Posted reloads and the steps they post in turn have all run.
    static void drainPostedWork()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }
    // The account's other computer's device with an error line, its row selected and the
    // keyboard in the list: every painted button of a row is there.
    Device* keyboardOnRowWithEveryButton()
    {
        Device* shown = device("2", "c");
        shown->setError(QStringLiteral("It failed"));
        EXPECT_TRUE(waitUntil([&] { return view()->visualRect(indexOf(shown)).height() == 90; }));
        view()->setFocus();
        EXPECT_TRUE(waitUntil([this] { return view()->hasFocus(); }));
        view()->setSelectedItem(shown);
        return shown;
    }
    QLineEdit* editor(const char* name = "nickTextField") const { return view()->viewport()->findChild<QLineEdit*>(QLatin1String(name)); }
    // The row's menu item titled title opens the editor named editorName, as the user does it.
    void openEditor(QObject* item, const QString& title, const char* editorName)
    {
        QAction* edit = nullptr;
        QMenu* menu = view()->menuForEvent(centreOf(item));
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == title)
                edit = action;
        ASSERT_NE(edit, nullptr);
        edit->trigger();
        ASSERT_TRUE(waitUntil([this, editorName] { return editor(editorName) && editor(editorName)->hasFocus(); }));
    }
    void openDescriptionEditor(QObject* item)
    {
        openEditor(item, Localizer::localizedStringForKey(QStringLiteral("LocalDevice_EditDescription"), QStringLiteral("MainMenu")),
                   "nickTextField");
    }
    // The commands sent to the library from the call numbered first on.
    std::vector<std::string> commandsFrom(size_t first) const
    {
        std::vector<std::string> commands;
        const std::vector<std::string> calls = library.calls();
        for (size_t i = first; i < calls.size(); ++i)
            if (calls[i].find("Async(") != std::string::npos)
                commands.push_back(calls[i]);
        return commands;
    }
    // The texts the item's row paints, painted as the view paints them but onto a device that
    // keeps the texts; moved by half a pixel, so that no picture of an earlier paint stands in.
    QList<PaintedText> paintedRow(QObject* item) const
    {
        const QModelIndex index = indexOf(item);
        QStyleOptionViewItem option;
        option.initFrom(view()->viewport());
        option.rect = view()->visualRect(index);
        option.font = view()->font();
        option.palette = view()->palette();
        return paintedTexts(view()->viewport()->size(), [&](QPainter& painter) {
            painter.translate(0.5, 0);
            view()->itemDelegateForIndex(index)->paint(&painter, option, index);
        });
    }
    // The description of the own computer's first device ("c") becomes this.
    void describeOwnDevice(const QString& description)
    {
        QJsonObject record = JsonObjectFromText(kOwn);
        QJsonArray devices = record.value(QStringLiteral("devices")).toArray();
        QJsonObject described = devices.at(0).toObject();
        described.insert(QStringLiteral("description"), description);
        devices.replace(0, described);
        record.insert(QStringLiteral("devices"), devices);
        model.updateNodeFromJson(record);
        ASSERT_TRUE(waitUntil([&] { return device("2", "c")->descriptionText() == description; }));
        drainPostedWork();
    }
    QImage paintedDescription(Device* shown) const
    {
        const QRect row = view()->visualRect(indexOf(shown));
        return view()->viewport()->grab(CVDeviceCellView::framesFor(row, *shown, view()->font()).description).toImage();
    }
    QStringList enabledTitles(QMenu* menu) const
    {
        emit menu->aboutToShow();
        QStringList titles;
        for (QAction* item : menu->actions())
            if (item->isEnabled())
                titles.append(item->text());
        return titles;
    }
};

} // namespace

TEST_F(DevicesPage, RowsFollowTheModelWithTheirHeights)
{
    ASSERT_TRUE(waitUntil([this] { return view()->visualRect(view()->devicesModel()->indexOfItem(device("1", "a"))).height() == 60; }));
    EXPECT_EQ(view()->visualRect(view()->devicesModel()->indexOfItem(node("1"))).height(), 28);
    device("1", "a")->setError(QStringLiteral("It failed"));
    EXPECT_TRUE(waitUntil([this] { return view()->visualRect(view()->devicesModel()->indexOfItem(device("1", "a"))).height() == 90; }));
}

namespace {

// Wraps the page's own row delegate. The rows of the computers listed from `from` on measure
// 0 high, a height the view does not keep: it asks for it again each time it passes such a row
// on its way to another, and those asks (for other rows than the updated computer's) are counted.
class PassCountingDelegate : public QStyledItemDelegate
{
public:
    PassCountingDelegate(CVDevicesView* view, int from)
        : QStyledItemDelegate(view), m_view(view), m_real(view->itemDelegate()), m_from(from)
    {
    }
    const Node* updated = nullptr;
    mutable int passes = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QModelIndex computer = index.parent().isValid() ? index.parent() : index;
        if (computer.row() < m_from)
            return m_real->sizeHint(option, index);
        if (m_view->devicesModel()->nodeAt(computer) != updated)
            ++passes;
        return QSize(option.rect.width(), 0);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_real->paint(painter, option, index);
    }

private:
    CVDevicesView* m_view;
    QAbstractItemDelegate* m_real;
    int m_from;
};

} // namespace

TEST_F(DevicesPage, AComputersUpdateLeavesTheRowsAboveItUnvisited)
{
    const auto record = [](const QString& id, const QString& description) {
        return QJsonObject{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"},
                           {"devices", QJsonArray{QJsonObject{{"id_device", id + "-a"}, {"usb_info", QJsonObject{{"class", 8}}},
                                                              {"status", "online"}, {"description", description}},
                                                  QJsonObject{{"id_device", id + "-b"}, {"usb_info", QJsonObject{{"class", 3}}},
                                                              {"status", "online"}}}}};
    };
    for (int i = 0; i < 40; ++i)
        model.updateNodeFromJson(record(QStringLiteral("m%1").arg(i), QStringLiteral("desk")));
    ASSERT_TRUE(waitUntil([this] { return view()->devicesModel()->rowCount() == 43; }));
    drainPostedWork();
    // The first ten computers fill the viewport; those after them are passed without a height.
    auto* counting = new PassCountingDelegate(view(), 10);
    view()->setItemDelegate(counting);
    const QList<NodePtr> listed = view()->devicesModel()->nodes();
    ASSERT_TRUE(waitUntil([&] { return view()->visualRect(indexOf(listed.at(9).get())).bottom() > view()->viewport()->height(); }));
    ASSERT_EQ(view()->indexAt(QPoint(0, 0)), indexOf(listed.first().get()));
    drainPostedWork();

    struct Case
    {
        const char* name;
        Node* computer;
    };
    // The account's own computers come before those shared by others: the last of the new ones.
    Node* last = nullptr;
    for (const NodePtr& each : listed)
        if (each->nodeId().startsWith('m'))
            last = each.get();
    ASSERT_GE(view()->devicesModel()->indexOfNode(last).row(), 40);
    const Case cases[] = {{"near the top", listed.at(3).get()}, {"the last", last}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(each.computer->nodeId().startsWith('m'));
        counting->updated = each.computer;
        counting->passes = 0;
        model.updateNodeFromJson(record(each.computer->nodeId(), QStringLiteral("desk %1").arg(each.name)));
        drainPostedWork();
        const QModelIndex described = indexOf(each.computer->deviceWithId(each.computer->nodeId() + "-a").get());
        ASSERT_EQ(described.data().toString(), QStringLiteral("desk %1").arg(each.name));
        EXPECT_EQ(counting->passes, 0);
    }
}

TEST_F(DevicesPage, NewComputersRowsAreMadeOnceAndNotReloadedAtOnce)
{
    // Row by row and by a reset: the rows are made from the devices as they are; a reload of
    // each new computer right after would only redraw what was just made (a value of the
    // computer that changes meanwhile still redraws its row).
    struct Case
    {
        const char* name;
        int arriving;
    };
    const Case cases[] = {{"a few", 5}, {"a burst", 40}};
    int listed = 3;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The computers of the rows redrawn, read when they are redrawn.
        QStringList redrawn;
        QObject context;
        QObject::connect(view()->devicesModel(), &QAbstractItemModel::dataChanged, &context,
                         [this, &redrawn](const QModelIndex& first) {
                             const QModelIndex computer = first.parent().isValid() ? first.parent() : first;
                             redrawn.append(view()->devicesModel()->nodeAt(computer)->nodeId());
                         });
        for (int i = 0; i < each.arriving; ++i) {
            const QString id = QStringLiteral("%1-%2").arg(each.name).arg(i);
            model.updateNodeFromJson(QJsonObject{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"},
                                                 {"devices", QJsonArray{QJsonObject{{"id_device", "d" + id},
                                                                                    {"usb_info", QJsonObject{{"class", 8}}},
                                                                                    {"status", "online"}}}}});
        }
        listed += each.arriving;
        ASSERT_TRUE(waitUntil([&] { return view()->devicesModel()->rowCount() == listed; }));
        drainPostedWork();
        // Nor are they redrawn as the view expands them: their computers were expanded already.
        EXPECT_EQ(redrawn, QStringList());
    }
}

TEST_F(DevicesPage, ABatchHandedOverInSeveralTurnsIsReloadedOnceAtItsEnd)
{
    // One write of many computers, each of which takes a millisecond at least: the bridge hands
    // it over in several turns, between which the page's posted work runs. The first computer
    // posts a mark: those that come after it ran came in a later turn.
    view()->collapse(indexOf(node("2")));
    ASSERT_TRUE(waitUntil([this] { return !node("2")->expanded(); }));
    drainPostedWork();
    bridge.startWithDelegate(&app);
    bool arriving = true;
    bool marked = false;
    int afterMark = 0;
    QObject context;
    model.observe(ModelKey::nodes, &context, [&] {
        if (!arriving)
            return;
        if (!std::exchange(marked, true))
            QMetaObject::invokeMethod(&context, [&afterMark] { afterMark = 1; }, Qt::QueuedConnection);
        else if (afterMark)
            ++afterMark;
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 1) {
        }
    });
    QAbstractItemModel* items = view()->devicesModel();
    QSignalSpy reset(items, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(items, &QAbstractItemModel::rowsInserted);
    constexpr int kArriving = 200;
    QJsonArray events;
    for (int i = 0; i < kArriving; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        events.append(QJsonObject{{"event", "computer_changed"}, {"id_comp", id},
                                  {"comp_info", QJsonObject{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"},
                                                            {"devices", QJsonArray{QJsonObject{{"id_device", "d" + id},
                                                                                               {"usb_info", QJsonObject{{"class", 8}}},
                                                                                               {"status", "online"}}}}}}});
    }
    library.deliver({QJsonDocument(events).toJson(QJsonDocument::Compact).toStdString()});
    ASSERT_TRUE(waitUntil([&] { return items->rowCount() == 3 + kArriving; }, 30000));
    arriving = false;
    drainPostedWork();
    ASSERT_GT(afterMark, 1) << "the batch came in several turns";

    EXPECT_EQ(reset.size(), 1) << "one whole reload, at the batch's end";
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_TRUE(view()->isExpanded(indexOf(model.findNodeWithId(QStringLiteral("b150")).get())));
    EXPECT_TRUE(view()->isExpanded(indexOf(node("1"))));
    EXPECT_FALSE(view()->isExpanded(indexOf(node("2"))));
}

TEST_F(DevicesPage, DescriptionEditSurvivesComputerChanged)
{
    Device* edited = device("1", "b");
    ASSERT_NO_FATAL_FAILURE(openDescriptionEditor(edited));
    QLineEdit* field = editor();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("my printer"));
    field->setSelection(3, 4);

    // "computer_changed" for its computer while the user types: the rows reload.
    QSignalSpy redrawn(view()->devicesModel(), &QAbstractItemModel::dataChanged);
    model.updateNodeFromJson(JsonObjectFromText(kLocal));
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "b", "usb_info": {"class": 3}, "status": "online"},
                    {"id_device": "a", "usb_info": {"class": 8}, "status": "online", "description": "renamed elsewhere"}]})"));
    ASSERT_TRUE(waitUntil([&redrawn] { return redrawn.size() >= 3; }));
    ASSERT_TRUE(waitUntil([this, edited] { return view()->selectedItem() == edited; }));
    EXPECT_EQ(editor(), field);
    EXPECT_EQ(field->text(), QStringLiteral("my printer"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("prin"));
    EXPECT_TRUE(view()->devicesModel()->indexOfItem(edited).isValid());
}

// Return or Enter that confirms an editor of the page commits the edit and nothing else: the
// button of the row under the editor stays unpressed, whether the text changed or not.
TEST_F(DevicesPage, ReturnOrEnterInAnEditorCommitsTheEditAlone)
{
    const struct
    {
        QObject* item;
        QString menuTitle;
        const char* editorName;
        const char* command;
    } editors[] = {
        {device("1", "a"), Localizer::localizedStringForKey(QStringLiteral("LocalDevice_EditDescription"), QStringLiteral("MainMenu")),
         "nickTextField", "CV_SetDeviceDescriptionAsync(1,a,"},
        {node("1"), Localizer::localizedStringForKey(QStringLiteral("devices-rename-node")), "nodeNameField",
         "CV_SetComputerNameAsync(1,"},
    };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
    } confirms[] = {{Qt::Key_Return, Qt::NoModifier, ""}, {Qt::Key_Enter, Qt::KeypadModifier, ""},
                    {Qt::Key_Return, Qt::NoModifier, " by Return"}, {Qt::Key_Enter, Qt::KeypadModifier, " by Enter"}};
    for (const auto& edited : editors) {
        for (const auto& confirm : confirms) {
            SCOPED_TRACE(std::string(edited.editorName) + " " + QKeySequence(confirm.key).toString().toStdString() + " typed '"
                         + confirm.typed + "'");
            ASSERT_NO_FATAL_FAILURE(openEditor(edited.item, edited.menuTitle, edited.editorName));
            QLineEdit* field = editor(edited.editorName);
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, QString::fromLatin1(confirm.typed));
            const QString text = field->text();
            const size_t first = library.calls().size();

            QTest::keyClick(field, confirm.key, confirm.modifiers);
            ASSERT_TRUE(waitUntil([&] { return !editor(edited.editorName); }));
            drainPostedWork();

            const std::vector<std::string> commands = commandsFrom(first);
            if (*confirm.typed) {
                ASSERT_EQ(commands.size(), 1u);
                EXPECT_EQ(commands[0].rfind(edited.command + text.toStdString() + ",", 0), 0u) << commands[0];
            } else {
                EXPECT_TRUE(commands.empty()) << commands.front();
            }
        }
    }
}

TEST_F(DevicesPage, UntouchedEditorKeepsItsSelectionAcrossReloads)
{
    const char* const described = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online", "description": "camera"},
                    {"id_device": "b", "usb_info": {"class": 3}, "status": "online"}]})";
    model.updateNodeFromJson(JsonObjectFromText(described));
    ASSERT_NO_FATAL_FAILURE(openDescriptionEditor(device("1", "a")));
    QLineEdit* field = editor();
    field->selectAll();
    // The same record again, and a change of the device between records.
    model.updateNodeFromJson(JsonObjectFromText(described));
    device("1", "a")->setLocked(!device("1", "a")->locked());
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("camera"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("camera"));
}

TEST_F(DevicesPage, RowRedrawsWhenItsDeviceChangesBetweenRecords)
{
    // A change that comes without a new record of its computer (a lock answered, a connection's
    // state or traffic): the row of that device alone is redrawn.
    Device* changed = device("1", "a");
    const QModelIndex row = view()->devicesModel()->indexOfItem(changed);
    QSignalSpy redrawn(view()->devicesModel(), &QAbstractItemModel::dataChanged);
    changed->setLocked(!changed->locked());
    // Among the device rows (the computers' rows may still follow the set-up): that row alone,
    // once, however many of its values changed.
    const auto deviceRowSignals = [&redrawn, &row] {
        QList<std::pair<QModelIndex, QModelIndex>> ranges;
        for (const QList<QVariant>& signal : redrawn)
            if (signal.at(0).toModelIndex().parent() == row.parent())
                ranges.append({signal.at(0).toModelIndex(), signal.at(1).toModelIndex()});
        return ranges;
    };
    ASSERT_TRUE(waitUntil([&] { return !deviceRowSignals().isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(deviceRowSignals().size(), 1);
    EXPECT_EQ(deviceRowSignals().first().first, row);
    EXPECT_EQ(deviceRowSignals().first().second, row);

    // A device that left the list no longer redraws anything.
    const DevicePtr gone = node("1")->deviceWithId(QStringLiteral("b"));
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"}]})"));
    ASSERT_TRUE(waitUntil([this] { return view()->devicesModel()->rowCount(view()->devicesModel()->indexOfItem(node("1"))) == 1; }));
    redrawn.clear();
    gone->setLocked(!gone->locked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(deviceRowSignals().isEmpty());
}

class CVDevicesPageControllerTestAccess
{
public:
    static bool wholeReloadWaiting(const CVDevicesPageController& page) { return page.m_wholeReloadPosted; }
};

namespace {

// The regions the viewport is painted in, as they come.
class PaintedRegions : public QObject
{
public:
    explicit PaintedRegions(QWidget* viewport) { viewport->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}

TEST_F(DevicesPage, AComputersRecordRedrawsOnlyItsOwnRows)
{
    // Everything the set-up asked for has been drawn.
    drainPostedWork();
    PaintedRegions regions(view()->viewport());
    const QRect otherRow = view()->visualRect(indexOf(node("1")));
    const QRect ownRow = view()->visualRect(indexOf(node("3")));
    const QRect ownDevice = view()->visualRect(indexOf(device("3", "e")));

    // The record announces the list of computers too: the whole reload it asks for may wait
    // for its spacing from the last one, so the wait lasts until it has run.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
        "devices": [{"id_device": "e", "usb_info": {"class": 8}, "status": "online", "description": "scanner"}]})"));
    ASSERT_TRUE(CVDevicesPageControllerTestAccess::wholeReloadWaiting(*page()));
    ASSERT_TRUE(waitUntil([&] {
        return !CVDevicesPageControllerTestAccess::wholeReloadWaiting(*page()) && regions.painted.contains(ownRow.center()) &&
            regions.painted.contains(ownDevice.center());
    }));
    // The redraws the reload posts have run.
    drainPostedWork();
    EXPECT_FALSE(regions.painted.intersects(otherRow)) << "the other computers' rows are drawn again";
}

TEST_F(DevicesPage, AComputersRecordRedrawsEachOfItsRowsOnceAndLeavesTheOthersAlone)
{
    drainPostedWork();
    // The view hides the local computer's devices while its model state says shown, a
    // difference only a reload of that computer would mend: another computer's record leaves it.
    const QModelIndex here = indexOf(node("1"));
    {
        const QSignalBlocker quiet(view());
        view()->collapse(here);
    }
    ASSERT_TRUE(node("1")->expanded());
    QSignalSpy redrawn(view()->devicesModel(), &QAbstractItemModel::dataChanged);
    const auto timesRedrawn = [&redrawn](const QModelIndex& row) {
        int times = 0;
        for (const QList<QVariant>& signal : redrawn) {
            const QModelIndex first = signal.at(0).toModelIndex();
            const QModelIndex last = signal.at(1).toModelIndex();
            times += first.parent() == row.parent() && first.row() <= row.row() && row.row() <= last.row() ? 1 : 0;
        }
        return times;
    };

    // The same record as before: it announces every field of the computer and of its device,
    // and the list of computers. The whole reload that asks for may wait for its spacing from
    // the last one, so the wait covers twice that.
    QElapsedTimer since;
    since.start();
    model.updateNodeFromJson(JsonObjectFromText(kOwn));
    ASSERT_TRUE(waitUntil([&] { return since.elapsed() > 100 && timesRedrawn(indexOf(node("2"))) > 0; }));
    drainPostedWork();
    EXPECT_EQ(timesRedrawn(indexOf(node("2"))), 1);
    EXPECT_EQ(timesRedrawn(indexOf(device("2", "c"))), 1);
    for (QObject* other : {static_cast<QObject*>(node("1")), static_cast<QObject*>(device("1", "a")), static_cast<QObject*>(node("3"))})
        EXPECT_EQ(timesRedrawn(indexOf(other)), 0);
    EXPECT_FALSE(view()->isExpanded(here));
}

TEST_F(DevicesPage, EnterOrSpacePressesTheRowsButtonAndShiftF10OpensItsMenu)
{
    EXPECT_EQ(view()->accessibleName(), Localizer::localizedStringForKey(QStringLiteral("devices-list-name")));
    // The keys are the list's own only while it has the focus.
    view()->setFocus();
    ASSERT_TRUE(waitUntil([this] { return view()->hasFocus(); }));
    const auto callsWith = [this](const char* name) {
        int count = 0;
        for (const std::string& call : library.calls())
            count += call.rfind(name, 0) == 0;
        return count;
    };
    view()->setSelectedItem(device("2", "c"));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return callsWith("CV_ConnectDeviceAsync(2,c,") == 1; }));
    view()->setSelectedItem(device("1", "a"));
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return callsWith("CV_LockDeviceAsync(1,a,") == 1; }));
    view()->setSelectedItem(node("2"));
    QTest::keyClick(view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(callsWith("CV_ConnectDeviceAsync"), 1) << "a computer row has no button";

    view()->setSelectedItem(device("1", "a"));
    QPointer<QMenu> opened;
    WhenShown<QMenu> closeMenu([&opened](QMenu* menu) {
        opened = menu;
        menu->close();
    });
    QTest::keyClick(view(), Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened, view()->menuForEvent(centreOf(device("1", "a"))));
    EXPECT_TRUE(view()->visualRect(view()->devicesModel()->indexOfItem(device("1", "a")))
                    .contains(view()->viewport()->mapFromGlobal(opened->pos())))
        << "opened on the selected row";
}

TEST_F(DevicesPage, TabGoesThroughTheRowsButtonsAndEnterOrSpacePressesTheOneItIsOn)
{
    using Part = CVDeviceCellView::Part;
    // Another computer of the account: its invites button is in no menu.
    Device* own = keyboardOnRowWithEveryButton();
    ASSERT_FALSE(HasFailure());
    const auto focused = [this](Device* shown) { return view()->focusedPart(indexOf(shown)); };
    EXPECT_EQ(focused(own), 0) << "a row starts on itself";
    EXPECT_EQ(CVDeviceCellView::keyboardParts(*own), (QList<Part>{Part::Invites, Part::Main, Part::CloseError}));

    // The invites button: the popover opens for the row's device, as after a click.
    QSignalSpy invites(view(), &CVDevicesView::invitesRequested);
    QTest::keyClick(view(), Qt::Key_Tab);
    ASSERT_EQ(focused(own), int(Part::Invites));
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites.first().at(0).value<Device*>(), own);
    EXPECT_TRUE(waitUntil([own] { return InvitesPopover::instance().shownDevice() == own; }));
    InvitesPopover::instance().hide();
    view()->activateWindow();
    view()->setFocus();
    ASSERT_TRUE(waitUntil([this] { return view()->hasFocus(); }));
    EXPECT_EQ(focused(own), int(Part::Invites)) << "back from the popover, the keyboard is where it was";

    // Shift+Tab goes back to the row; the error line's close button is the last stop, shown
    // while the keyboard is on it.
    QTest::keyClick(view(), Qt::Key_Backtab);
    EXPECT_EQ(focused(own), 0);
    EXPECT_TRUE(view()->hasFocus());
    for (int stop = 0; stop < 3; ++stop)
        QTest::keyClick(view(), Qt::Key_Tab);
    ASSERT_EQ(focused(own), int(Part::CloseError));
    view()->viewport()->repaint();
    const QImage shown = view()->viewport()->grab().toImage();
    const QRect close = CVDeviceCellView::framesFor(view()->visualRect(indexOf(own)), *own, view()->font()).closeError;
    const QRect frame = close.adjusted(-3, -3, 3, 3);
    const qreal ratio = shown.devicePixelRatio();
    EXPECT_EQ(shown.pixelColor(QPoint(frame.left() + 1, frame.center().y()) * ratio).rgb(),
              view()->palette().color(QPalette::Highlight).rgb())
        << "the focus frame stands around the button";
    EXPECT_NE(shown.pixelColor(close.center() * ratio).rgb(), shown.pixelColor(QPoint(close.left() - 6, close.center().y()) * ratio).rgb())
        << "the button is drawn, not only the red band";
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_FALSE(own->hasError());
    EXPECT_TRUE(waitUntil([&] { return view()->visualRect(indexOf(own)).height() == 60; }));

    // From the button that went, Shift+Tab reaches the one before it: the main button.
    QTest::keyClick(view(), Qt::Key_Backtab);
    ASSERT_EQ(focused(own), int(Part::Main));
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([this] {
        const std::vector<std::string> calls = library.calls();
        return std::any_of(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("CV_ConnectDeviceAsync(2,c,", 0) == 0; });
    }));

    // Another row starts on itself again; its accept button is the last stop.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
        "devices": [{"id_device": "e", "usb_info": {"class": 8}, "status": "online",
                     "invites": [{"id_invite": "7", "status": "created"}]}]})"));
    Device* invited = device("3", "e");
    ASSERT_TRUE(waitUntil([invited] { return invited->showAcceptButton(); }));
    view()->setSelectedItem(invited);
    ASSERT_TRUE(waitUntil([&] { return view()->currentIndex() == indexOf(invited); }));
    EXPECT_EQ(focused(invited), 0);
    ASSERT_EQ(CVDeviceCellView::keyboardParts(*invited).constLast(), Part::Accept);
    for (qsizetype stop = 0; stop < CVDeviceCellView::keyboardParts(*invited).size(); ++stop)
        QTest::keyClick(view(), Qt::Key_Tab);
    ASSERT_EQ(focused(invited), int(Part::Accept));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return called("CV_AcceptInviteAsync(7,-1)"); }));
    // Past the last button Tab leaves the row.
    QTest::keyClick(view(), Qt::Key_Tab);
    EXPECT_EQ(focused(invited), 0);
}

TEST_F(DevicesPage, TheKeyboardStaysOnTheRowsButtonWhileComputersArrive)
{
    using Part = CVDeviceCellView::Part;
    // A few new computers come row by row; a burst of them by a reset of the outline's model.
    struct Case
    {
        const char* name;
        int arriving;
        int resets;
    };
    const Case cases[] = {{"a few", 5, 0}, {"a burst", 40, 1}};
    int listed = 3;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case starts from another row, on the row itself.
        view()->setSelectedItem(node("1"));
        Device* own = keyboardOnRowWithEveryButton();
        ASSERT_FALSE(HasFailure());
        QTest::keyClick(view(), Qt::Key_Tab);
        ASSERT_EQ(view()->focusedPart(indexOf(own)), int(Part::Invites));

        QSignalSpy reset(view()->devicesModel(), &QAbstractItemModel::modelReset);
        for (int i = 0; i < each.arriving; ++i) {
            const QString id = QStringLiteral("%1-%2").arg(each.name).arg(i);
            model.updateNodeFromJson(QJsonObject{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"},
                                                 {"devices", QJsonArray{QJsonObject{{"id_device", "d" + id},
                                                                                    {"usb_info", QJsonObject{{"class", 8}}},
                                                                                    {"status", "online"}}}}});
        }
        listed += each.arriving;
        ASSERT_TRUE(waitUntil([&] { return view()->devicesModel()->rowCount() == listed; }));
        ASSERT_TRUE(waitUntil([&] { return view()->currentIndex() == indexOf(own); }));
        drainPostedWork();
        EXPECT_EQ(reset.size(), each.resets);
        EXPECT_TRUE(view()->hasFocus());
        EXPECT_EQ(view()->focusedPart(indexOf(own)), int(Part::Invites));
        EXPECT_TRUE(indexOf(own).data(Qt::AccessibleDescriptionRole).toString().startsWith(CVDeviceCellView::partTitle(Part::Invites, *own) + ". "))
            << "the row's description still names the button";
    }
}

// The cell of the devices list that a screen reader finds selected: the current row's.
QAccessibleInterface* SelectedCell(CVDevicesView* view)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    if (!table)
        return nullptr;
    QList<QAccessibleInterface*> selected;
    for (int row = 0; row < table->rowCount(); ++row)
        if (QAccessibleInterface* cell = table->cellAt(row, 0); cell && cell->state().selected)
            selected.append(cell);
    return selected.size() == 1 ? selected.first() : nullptr;
}

TEST_F(DevicesPage, AScreenReaderHearsWhichOfTheRowsButtonsTheKeyboardIsOn)
{
    using Part = CVDeviceCellView::Part;
    Device* own = keyboardOnRowWithEveryButton();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(CVDeviceCellView::keyboardParts(*own), (QList<Part>{Part::Invites, Part::Main, Part::CloseError}));
    QAccessibleInterface* cell = SelectedCell(view());
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->text(QAccessible::Name), own->descriptionText());
    const QString rowDescription = cell->text(QAccessible::Description);
    ASSERT_FALSE(rowDescription.isEmpty());

    const QString titles[] = {QStringLiteral("Invitations"), own->buttonTitle(), QStringLiteral("Close")};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        QTest::keyClick(view(), Qt::Key_Tab);
        ASSERT_NE(view()->focusedPart(indexOf(own)), 0);
        cell = SelectedCell(view());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), own->descriptionText());
        EXPECT_EQ(cell->text(QAccessible::Description), title + QStringLiteral(". ") + rowDescription);
    }

    // Back on the row itself, the row says what it always says.
    for (int stop = 0; stop < 3; ++stop)
        QTest::keyClick(view(), Qt::Key_Backtab);
    ASSERT_EQ(view()->focusedPart(indexOf(own)), 0);
    cell = SelectedCell(view());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Description), rowDescription);
}

TEST_F(DevicesPage, EnterOnAButtonThatWentPressesTheRowsOwnButton)
{
    using Part = CVDeviceCellView::Part;
    const char* const unlocked = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online", "locked": false},
                    {"id_device": "b", "usb_info": {"class": 3}, "status": "online"}]})";
    model.updateNodeFromJson(JsonObjectFromText(unlocked));
    Device* local = device("1", "a");
    ASSERT_TRUE(waitUntil([local] { return local->showInvitesButton(); }));
    view()->setFocus();
    ASSERT_TRUE(waitUntil([this] { return view()->hasFocus(); }));
    view()->setSelectedItem(local);
    QTest::keyClick(view(), Qt::Key_Tab);
    ASSERT_EQ(view()->focusedPart(indexOf(local)), int(Part::Invites));

    // Locked, the device shows no invites button: Enter is the row's, which unlocks it.
    model.updateNodeFromJson(JsonObjectFromText(kLocal));
    ASSERT_TRUE(waitUntil([local] { return !local->showInvitesButton(); }));
    QSignalSpy invites(view(), &CVDevicesView::invitesRequested);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return called("CV_LockDeviceAsync(1,a,0,-1)"); }));
    EXPECT_EQ(invites.size(), 0);
}

TEST_F(DevicesPage, RightClickMenuPerRowKind)
{
    const QString rename = Localizer::localizedStringForKey(QStringLiteral("devices-rename-node"));
    QMenu* localComputer = view()->menuForEvent(centreOf(node("1")));
    ASSERT_NE(localComputer, nullptr);
    EXPECT_EQ(localComputer->title(), QStringLiteral("Computer"));
    EXPECT_EQ(enabledTitles(localComputer), QStringList{rename});
    EXPECT_EQ(view()->menuForEvent(centreOf(node("3"))), nullptr);
    ASSERT_NE(view()->menuForEvent(centreOf(node("2"))), nullptr);

    QMenu* local = view()->menuForEvent(centreOf(device("1", "a")));
    QMenu* remote = view()->menuForEvent(centreOf(device("2", "c")));
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_NE(local, remote);
    const auto text = [](const char* key) { return Localizer::localizedStringForKey(QString::fromLatin1(key), QStringLiteral("MainMenu")); };
    EXPECT_TRUE(enabledTitles(local).contains(text("LocalDevice_EditDescription")));
    EXPECT_FALSE(enabledTitles(remote).contains(text("LocalDevice_EditDescription")));
    QAction* compression = nullptr;
    for (QAction* item : remote->actions())
        if (item->data().toInt() == 12)
            compression = item;
    ASSERT_NE(compression, nullptr);
    ASSERT_NE(compression->menu(), nullptr);
    EXPECT_EQ(compression->menu()->actions().size(), 3);

    // Another page shown: every item is disabled.
    app.activateLogin();
    EXPECT_TRUE(enabledTitles(localComputer).isEmpty());
    EXPECT_TRUE(enabledTitles(view()->menuForEvent(centreOf(device("1", "a")))).isEmpty());
}

TEST_F(DevicesPage, SharedCompressionMenuMarksEachDevicesOwnCompression)
{
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
        "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "shared",
                     "connect_info": {"id_connection": "k1", "id_comp_server": "2", "id_comp_client": "1", "compress": "lz4"}},
                    {"id_device": "d", "usb_info": {"class": 3}, "status": "shared",
                     "connect_info": {"id_connection": "k2", "id_comp_server": "2", "id_comp_client": "1", "compress": "zlib"}}]})"));
    ASSERT_TRUE(waitUntil([this] { return view()->visualRect(view()->devicesModel()->indexOfItem(device("2", "d"))).height() == 60; }));
    const auto checkedTag = [](QMenu* menu) {
        for (QAction* item : menu->actions())
            if (item->data().toInt() == 12 && item->menu())
                for (QAction* choice : item->menu()->actions())
                    if (choice->isChecked())
                        return choice->data().toInt();
        return -1;
    };
    for (const char* id : {"c", "d", "c"}) {
        Device* shown = device("2", id);
        ASSERT_TRUE(shown->connection() && shown->connection()->compression()) << id;
        QMenu* menu = view()->menuForEvent(centreOf(shown));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(checkedTag(menu), shown->connection()->compression()->tag()) << id;
    }
    EXPECT_NE(device("2", "c")->connection()->compression(), device("2", "d")->connection()->compression());
}

TEST_F(DevicesPage, BannersStackInOrderAndGoWhenNotValid)
{
    page()->updateBanners(JsonObjectFromText(R"({"2": {"valid": true, "text": "two", "severity": 1},
                                   "10": {"valid": "true", "text": "ten", "severity": 7, "url": "https://x.example/"},
                                   "5": {"valid": "false", "text": "five"}})"));
    EXPECT_EQ(page()->shownBannerIds(), (QStringList{"10", "2"}));
    page()->notifyError(QStringLiteral("page notice"));
    page()->updateBanners(JsonObjectFromText(R"({"10": {"valid": true, "text": "ten again"}})"));
    EXPECT_EQ(page()->shownBannerIds(), (QStringList{"2", "10"}));
    EXPECT_EQ(page()->bannerController(QStringLiteral("10"))->text(), QStringLiteral("ten again"));
    page()->updateBanners(JsonObjectFromText(R"({"2": {"valid": false}})"));
    EXPECT_EQ(page()->shownBannerIds(), QStringList{"10"});
}

// A name of ten thousand characters from another account is cut short before the row's status,
// which stays whole: nothing of the name is drawn in the gap before the status.
TEST_F(DevicesPage, ALongComputerNameLeavesItsStatusReadable)
{
    const QString longName = QString(10000, QLatin1Char('W'));
    QJsonObject record = JsonObjectFromText(kShared);
    record.insert(QStringLiteral("comp_name"), longName);
    model.updateNodeFromJson(record);
    ASSERT_TRUE(waitUntil([this, &longName] { return node("3")->name() == longName; }));
    const QRect row = view()->visualRect(view()->devicesModel()->indexOfItem(node("3")));
    const CVNodeCellView::TextFrames frames =
        CVNodeCellView::textFrames(row, view()->font(), node("3")->displayedName(), node("3")->status());
    EXPECT_GE(frames.status.width(), QFontMetricsF(view()->font()).horizontalAdvance(node("3")->status()));
    EXPECT_LE(frames.status.right(), row.right());
    EXPECT_LT(frames.name.right(), frames.status.left());

    view()->viewport()->update();
    QCoreApplication::processEvents();
    const QImage painted = view()->viewport()->grab(row).toImage();
    const QColor background = painted.pixelColor(frames.name.right() + 4 - row.left(), 2);
    int inked = 0;
    for (int x = frames.name.right() + 2; x < frames.status.left() - 1; ++x)
        for (int y = 0; y < painted.height(); ++y)
            inked += painted.pixelColor(x - row.left(), y) != background ? 1 : 0;
    EXPECT_EQ(inked, 0);
}

TEST_F(DevicesPage, ALongBannerWrapsInATallerBar)
{
    page()->updateBanners(JsonObjectFromText(R"({"1": {"valid": true, "text": "short"},
        "2": {"valid": true, "text": "A long announcement of the service that needs several lines in a window of this width, so that none of its words is cut off at the right edge of the bar, however long it goes on."}})"));
    QWidget* shortBar = page()->bannerController(QStringLiteral("1"))->view();
    QWidget* longBar = page()->bannerController(QStringLiteral("2"))->view();
    ASSERT_TRUE(waitUntil([&] { return longBar->height() > CVNotificationController::kHeight; }));
    const QLabel* text = longBar->findChild<QLabel*>(QStringLiteral("messageTextField"));
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line of the text is cut";
    EXPECT_EQ(shortBar->height(), CVNotificationController::kHeight);
    EXPECT_EQ(longBar->geometry().top(), shortBar->geometry().bottom() + 1) << "the bars stack without overlapping";
    EXPECT_GE(view()->geometry().top(), longBar->mapTo(view()->parentWidget(), QPoint(0, longBar->height())).y())
        << "the list starts below the bars";
}

// A device's description is chosen by whoever shares it: the row draws it isolated, so that an
// override turns nothing around, and the row's tooltip shows it as plain text, line by line
// isolated, before the status.
TEST_F(DevicesPage, ARowShowsItsDescriptionIsolatedAndItsTooltipAsPlainText)
{
    Device* shown = device("2", "c");
    describeOwnDevice(QString::fromUtf16(u"abc\u202Egnp.exe"));
    const QImage overridden = paintedDescription(shown);
    describeOwnDevice(QStringLiteral("abcgnp.exe"));
    EXPECT_EQ(overridden, paintedDescription(shown)) << "drawn as abcgnp.exe, not abcexe.png";

    const QString markup = QStringLiteral("<b>Printer</b> <img src=/etc/passwd> <table><tr><td>cell</td></tr></table>");
    const QString reversed = QString::fromUtf16(u"\u202Etxt.emdaer");
    describeOwnDevice(markup + "\n" + reversed);
    const ShownToolTip tip = toolTipShownBy(view()->viewport(), centreOf(shown));
    EXPECT_EQ(tip.markup, QStringList());
    EXPECT_EQ(tip.text, isolatedText(markup) + "\n" + isolatedText(reversed) + "\n" + shown->status());
}

// Text from the service or another account, wherever it is shown or painted: its direction
// controls and marks are gone and it stands isolated, so that "U+202E moc.elpmaxe@evil" cannot
// read as "live@example.com" nor a stray end of an isolate turn the words after it around.
TEST_F(DevicesPage, OutsideTextIsShownWithoutDirectionControlsAndIsolatedEverywhere)
{
    struct Place
    {
        const char* what;
        // Puts the text there and gives what is shown.
        std::function<QString(const QString&)> show;
    };
    const auto shownBy = [](const QList<PaintedText>& painted) { return joinedTexts(painted); };
    const auto withDevices = [](QJsonObject record, const QJsonObject& device) {
        record.insert(QStringLiteral("devices"), QJsonArray{device});
        return record;
    };
    const QJsonObject ownDevice = JsonObjectFromText(kOwn).value(QStringLiteral("devices")).toArray().at(0).toObject();
    // Device c of the account's computer 2 in use on computer 3 (whose name is given) by the address.
    const auto inUse = [&](const QString& email, const QString& clientName) {
        QJsonObject shared = JsonObjectFromText(kShared);
        shared.insert(QStringLiteral("comp_name"), clientName);
        model.updateNodeFromJson(shared);
        QJsonObject connected = ownDevice;
        connected.insert(QStringLiteral("status"), QStringLiteral("shared"));
        connected.insert(QStringLiteral("connect_info"), QJsonObject{{"id_connection", "k1"}, {"id_comp_server", "2"},
                                                                     {"id_comp_client", "3"}, {"email_client", email}});
        model.updateNodeFromJson(withDevices(JsonObjectFromText(kOwn), connected));
        EXPECT_TRUE(waitUntil([&] { return device("2", "c")->connection() && node("3")->name() == clientName; }));
        drainPostedWork();
        return shownBy(paintedRow(device("2", "c")));
    };
    const auto describe = [&](const QString& description) {
        QJsonObject described = ownDevice;
        described.insert(QStringLiteral("description"), description);
        model.updateNodeFromJson(withDevices(JsonObjectFromText(kOwn), described));
        EXPECT_TRUE(waitUntil([&] { return device("2", "c")->descriptionText() == description; }));
        drainPostedWork();
    };
    const auto banner = [&](const QString& text) {
        page()->updateBanners(QJsonObject{{"7", QJsonObject{{"valid", true}, {"text", text}}}});
        return page()->bannerController(QStringLiteral("7"))->notificationView()->messageTextField();
    };
    const Place places[] = {
        {"a computer's number",
         [&](const QString& text) {
             DisplaySwitches::instance().setOverride(QStringLiteral("showNodeId"), true);
             QJsonObject record = JsonObjectFromText(kOwn);
             record.insert(QStringLiteral("id_comp"), text);
             model.updateNodeFromJson(record);
             Node* numbered = model.findNodeWithId(text).get();
             EXPECT_TRUE(numbered && waitUntil([&] { return indexOf(numbered).isValid(); }));
             drainPostedWork();
             const QString shown = numbered ? shownBy(paintedRow(numbered)) : QString();
             DisplaySwitches::instance().setOverride(QStringLiteral("showNodeId"), std::nullopt);
             return shown;
         }},
        {"a computer's name",
         [&](const QString& text) {
             QJsonObject record = JsonObjectFromText(kOwn);
             record.insert(QStringLiteral("comp_name"), text);
             model.updateNodeFromJson(record);
             EXPECT_TRUE(waitUntil([&] { return node("2")->name() == text; }));
             drainPostedWork();
             return shownBy(paintedRow(node("2")));
         }},
        {"another account's address on its computer",
         [&](const QString& text) {
             QJsonObject record = JsonObjectFromText(kShared);
             record.insert(QStringLiteral("email"), text);
             model.updateNodeFromJson(record);
             EXPECT_TRUE(waitUntil([&] { return node("3")->host() == text; }));
             drainPostedWork();
             return shownBy(paintedRow(node("3")));
         }},
        {"a device's description",
         [&](const QString& text) {
             describe(text);
             return shownBy(paintedRow(device("2", "c")));
         }},
        {"a device's tooltip",
         [&](const QString& text) {
             describe(text);
             return toolTipShownBy(view()->viewport(), centreOf(device("2", "c"))).text;
         }},
        {"the address a device is in use by", [&](const QString& text) { return inUse(text, QStringLiteral("lab")); }},
        {"the computer a device is in use on", [&](const QString& text) { return inUse(QStringLiteral("ann@x"), text); }},
        {"the invites table",
         [&](const QString& text) {
             QJsonObject local = JsonObjectFromText(kLocal);
             QJsonArray devices = local.value(QStringLiteral("devices")).toArray();
             QJsonObject shared = devices.at(0).toObject();
             shared.insert(QStringLiteral("invites"), QJsonArray{QJsonObject{{"id_invite", "4"}, {"email", text}, {"status", "created"}}});
             devices.replace(0, shared);
             local.insert(QStringLiteral("devices"), devices);
             model.updateNodeFromJson(local);
             Device* sharing = device("1", "a");
             EXPECT_TRUE(waitUntil([&] { return sharing->outgoingInvites() && sharing->outgoingInvites()->size() == 1; }));
             drainPostedWork();
             view()->clickPart(indexOf(sharing), int(CVDeviceCellView::Part::Invites));
             EXPECT_TRUE(waitUntil([&] { return InvitesPopover::instance().shownDevice() == sharing; }));
             CVInvitesTable* table = InvitesPopover::instance().controller()->invitesTable();
             const QModelIndex address = table->model()->index(0, 0);
             QStyleOptionViewItem option;
             option.initFrom(table->viewport());
             option.rect = table->visualRect(address);
             option.font = table->font();
             const QString shown = shownBy(paintedTexts(table->viewport()->size(), [&](QPainter& painter) {
                 table->itemDelegateForIndex(address)->paint(&painter, option, address);
             }));
             InvitesPopover::instance().hide();
             return shown;
         }},
        {"a banner", [&](const QString& text) { return banner(text)->text(); }},
        {"a banner's tooltip", [&](const QString& text) { return toolTipShownBy(banner(text), QPoint(2, 2)).text; }},
        {"the window title", [](const QString& text) { return WindowTitle(true, text); }},
        {"an alert",
         [](const QString& text) {
             CVAlert::Script alerts;
             CVAlert::runInviteAlreadyAddedAlert_user(text, false);
             return alerts.shown().isEmpty() ? QString() : alerts.shown().constFirst().text;
         }},
    };
    const struct
    {
        const char* what;
        QString text;
    } texts[] = {
        {"a right-to-left override", QString::fromUtf16(u"\u202Emoc.elpmaxe@evil")},
        {"a stray isolate end, an override and an open isolate", QString::fromUtf16(u"ann\u2069\u202Dx\u2066y")},
        // A mark before the first letter would turn the address around: "!user@example.com".
        {"a right-to-left mark first", QString::fromUtf16(u"\u200Fuser@example.com!")},
        {"an Arabic letter mark first, a left-to-right mark within, a right-to-left mark last",
         QString::fromUtf16(u"\u061Cuser@\u200Eexample.com!\u200F")},
    };
    for (const Place& place : places) {
        for (const auto& hostile : texts) {
            SCOPED_TRACE(std::string(place.what) + ", " + hostile.what);
            const QString shown = place.show(hostile.text);
            EXPECT_EQ(directionControlFault(shown).toStdString(), "") << shown.toStdString();
            EXPECT_TRUE(shown.contains(isolatedText(hostile.text))) << shown.toStdString();
        }
    }
}

// A description of several lines is painted on its one line with its line ends as spaces (not
// as lines cut by the row's edges); its tooltip shows the lines.
TEST_F(DevicesPage, ADescriptionOfSeveralLinesIsPaintedOnOneLineAndItsTooltipKeepsTheLines)
{
    Device* shown = device("2", "c");
    describeOwnDevice(QStringLiteral("one two three"));
    const QImage oneLine = paintedDescription(shown);
    const QString lines = QStringLiteral("one\ntwo\r\nthree");
    describeOwnDevice(lines);
    EXPECT_TRUE(joinedTexts(paintedRow(shown)).contains(isolatedText(QStringLiteral("one two three"))))
        << joinedTexts(paintedRow(shown)).toStdString();
    EXPECT_EQ(paintedDescription(shown), oneLine) << "drawn as one two three";
    EXPECT_EQ(toolTipShownBy(view()->viewport(), centreOf(shown)).text, isolatedLines(lines) + "\n" + shown->status());
}

// The buttons stand on the description's line: below them the status line runs to where they
// end. A connected device's whole status shows at every width the window allows: in a row too
// narrow for it, in two lines at the row's foot, under the buttons.
TEST_F(DevicesPage, TheWholeStatusLineShowsBelowTheButtonsAtEveryWidth)
{
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), true);
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
        "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "shared",
                     "connect_info": {"id_connection": "k1", "id_comp_server": "2", "id_comp_client": "1"}}]})"));
    Device* connected = device("2", "c");
    const QString inUse = Localizer::localizedStringForKey(QStringLiteral("device/status:connected-to/me"));
    const struct
    {
        const char* kbytes;
        const char* traffic;
    } traffics[] = {
        {R"("kbytes_in": 123456.7, "kbytes_out": 98765.4)", "{in 120.6 MB, out 96.5 MB}"},
        {R"("kbytes_in": 1073731000, "kbytes_out": 1073731000)", "{in 1023.99 GB, out 1023.99 GB}"},
    };
    for (const auto& traffic : traffics) {
        Device::updateConnectionFromConnectionStatus(
            model, JsonObjectFromText(QByteArray(R"({"id_connection": "k1", "stats": {)") + traffic.kbytes + "}}"));
        ASSERT_EQ(connected->status(), inUse + " " + traffic.traffic);
        for (const QSize size : {MainWindowGeometry::kDefaultSize, MainWindowGeometry::kMinimumSize}) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + traffic.traffic);
            window.resize(size);
            ASSERT_TRUE(waitUntil([&] { return window.size() == size && view()->viewport()->width() <= size.width(); }));
            drainPostedWork();
            for (Device* each : {device("1", "a"), connected, device("3", "e")}) {
                const QRect row = view()->visualRect(indexOf(each));
                const CVDeviceCellView::Frames frames = CVDeviceCellView::framesFor(row, *each, view()->font());
                EXPECT_EQ(frames.status.left(), frames.description.left());
                EXPECT_EQ(frames.status.right(), frames.of(CVDeviceCellView::Part::Main).right());
                for (const QRect& button : frames.buttons)
                    EXPECT_LT(button.bottom(), frames.status.top());
            }
            const QRect row = view()->visualRect(indexOf(connected));
            const CVDeviceCellView::Frames frames = CVDeviceCellView::framesFor(row, *connected, view()->font());
            int buttonsBottom = 0;
            for (const QRect& button : frames.buttons)
                buttonsBottom = std::max(buttonsBottom, button.bottom());
            // What is painted below the description's line is the status.
            QString status;
            for (const PaintedText& piece : paintedRow(connected)) {
                if (piece.frame.center().y() <= frames.description.bottom())
                    continue;
                status += piece.text;
                EXPECT_GT(piece.frame.top(), buttonsBottom) << piece.text.toStdString();
                EXPECT_LE(piece.frame.bottom(), row.top() + kDeviceRowHeight) << piece.text.toStdString();
                EXPECT_GE(piece.frame.left(), frames.status.left()) << piece.text.toStdString();
                EXPECT_LE(piece.frame.right(), frames.status.right() + 1.5) << piece.text.toStdString();
            }
            EXPECT_EQ(status.remove(QLatin1Char(' ')).toStdString(), connected->status().remove(QLatin1Char(' ')).toStdString());
        }
    }
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), std::nullopt);
}

// In use by another account with a long address: at the narrow widths the two lines cannot hold
// it all; the address is cut, the computer's name and the traffic stay whole, and the row's
// tooltip holds the whole line.
TEST_F(DevicesPage, ALongAddressIsCutBeforeTheTrafficWhichStaysWhole)
{
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), true);
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "Workshop PC", "status": "online",
        "email": "ann@x", "devices": [{"id_device": "e", "usb_info": {"class": 8}, "status": "online"}]})"));
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
        "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "shared",
                     "connect_info": {"id_connection": "k1", "id_comp_server": "2", "id_comp_client": "3",
                                      "email_client": "maximilian.alexander.wolfeschlegelsteinhausen@workshop-example.com"}}]})"));
    Device::updateConnectionFromConnectionStatus(
        model, JsonObjectFromText(R"({"id_connection": "k1", "stats": {"kbytes_in": 5127372.8, "kbytes_out": 987648}})"));
    Device* connected = device("2", "c");
    ASSERT_TRUE(waitUntil([&] { return connected->connection() && !connected->connection()->traffic().isEmpty(); }));
    const QString traffic = connected->connection()->traffic();
    ASSERT_EQ(traffic, "{in 4.89 GB, out 964.5 MB}");
    ASSERT_TRUE(connected->status().endsWith(isolatedText("Workshop PC") + " " + traffic)) << connected->status().toStdString();
    for (const int width : {400, 480}) {
        SCOPED_TRACE(width);
        const QSize size(width, MainWindowGeometry::kDefaultSize.height());
        window.resize(size);
        ASSERT_TRUE(waitUntil([&] { return window.size() == size && view()->viewport()->width() <= width; }));
        drainPostedWork();
        const QRect row = view()->visualRect(indexOf(connected));
        const CVDeviceCellView::Frames frames = CVDeviceCellView::framesFor(row, *connected, view()->font());
        QString status;
        for (const PaintedText& piece : paintedRow(connected)) {
            if (piece.frame.center().y() <= frames.description.bottom())
                continue;
            status += piece.text;
            EXPECT_LE(piece.frame.right(), frames.status.right() + 1.5) << piece.text.toStdString();
        }
        EXPECT_EQ(directionControlFault(status).toStdString(), "") << status.toStdString();
        // The lines' break and the isolates aside: "In use by maximilian.alex… on Workshop PC {traffic}".
        const QString read = status.remove(QRegularExpression(QStringLiteral("[ \u2068\u2069]")));
        EXPECT_TRUE(read.startsWith(QString::fromUtf16(u"Inusebymaximilian"))) << read.toStdString();
        EXPECT_TRUE(read.endsWith(QString::fromUtf16(u"\u2026onWorkshopPC") + QString(traffic).remove(u' '))) << read.toStdString();
        EXPECT_TRUE(toolTipShownBy(view()->viewport(), centreOf(connected)).text.endsWith(connected->status()));
    }
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), std::nullopt);
}

// The first record of a computer whose external address is confirmed shows its dot green at
// once, as it comes through the bridge.
TEST_F(DevicesPage, AComputersFirstRecordWithAConfirmedAddressShowsItGreen)
{
    bridge.startWithDelegate(&app);
    library.deliver({R"([{"event":"computer_changed","id_comp":"4","comp_info":{"id_comp":"4","comp_name":"new",)"
                     R"("status":"online","external_ip":"confirmed","devices":[]}}])"});
    ASSERT_TRUE(waitUntil([this] { return model.findNodeWithId(QStringLiteral("4")) != nullptr; }));
    EXPECT_EQ(node("4")->imageName().toStdString(), "green_indicator");
    EXPECT_TRUE(waitUntil([this] { return indexOf(node("4")).isValid(); }));
    bridge.stop();
}

TEST_F(DevicesPage, RowButtonsReachTheirDeviceThroughTheView)
{
    // The main button of this computer's device locks or unlocks it.
    const std::string lock = device("1", "a")->locked() ? "CV_LockDeviceAsync(1,a,0,-1)" : "CV_LockDeviceAsync(1,a,1,-1)";
    clickOn(device("1", "a"), CVDeviceCellView::Part::Main);
    EXPECT_TRUE(waitUntil([this, &lock] { return called(lock); }));

    // Another account's device with an invite: accept.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
        "devices": [{"id_device": "e", "usb_info": {"class": 8}, "status": "online",
                     "invites": [{"id_invite": "7", "status": "created"}]}]})"));
    ASSERT_TRUE(waitUntil([this] { return device("3", "e")->showAcceptButton(); }));
    QCoreApplication::processEvents();
    clickOn(device("3", "e"), CVDeviceCellView::Part::Accept);
    EXPECT_TRUE(waitUntil([this] { return called("CV_AcceptInviteAsync(7,-1)"); }));

    // The close button of the error line clears the error.
    Device* failed = device("2", "c");
    failed->setError(QStringLiteral("It failed"));
    ASSERT_TRUE(waitUntil([this, failed] { return view()->visualRect(indexOf(failed)).height() == 90; }));
    clickOn(failed, CVDeviceCellView::Part::CloseError);
    EXPECT_FALSE(failed->hasError());
    EXPECT_TRUE(waitUntil([this, failed] { return view()->visualRect(indexOf(failed)).height() == 60; }));
}

TEST_F(DevicesPage, ArrowHidesAComputersDevicesAndTheyStayHiddenAcrossReloads)
{
    const QModelIndex here = indexOf(node("1"));
    ASSERT_TRUE(view()->isExpanded(here));
    const QPoint arrow = CVNodeCellView::disclosureFrame(view()->visualRect(here)).center();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, arrow);
    EXPECT_FALSE(view()->isExpanded(here));
    EXPECT_FALSE(node("1")->expanded());
    EXPECT_TRUE(view()->visualRect(indexOf(device("1", "a"))).isEmpty());

    // A new record of the computer with another device.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"},
                    {"id_device": "b", "usb_info": {"class": 3}, "status": "online"},
                    {"id_device": "n", "usb_info": {"class": 3}, "status": "online"}]})"));
    ASSERT_TRUE(waitUntil([this] { return view()->devicesModel()->rowCount(indexOf(node("1"))) == 3; }));
    drainPostedWork();
    EXPECT_FALSE(view()->isExpanded(indexOf(node("1"))));

    // The view forgets what it showed (as at a model reset): a whole reload restores both states.
    view()->reset();
    page()->reloadAll();
    ASSERT_TRUE(waitUntil([this] { return view()->isExpanded(indexOf(node("2"))); }));
    drainPostedWork();
    EXPECT_FALSE(view()->isExpanded(indexOf(node("1"))));

    // The arrow shows them again; a click elsewhere on the row leaves them shown.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, CVNodeCellView::disclosureFrame(view()->visualRect(indexOf(node("1")))).center());
    EXPECT_TRUE(view()->isExpanded(indexOf(node("1"))));
    EXPECT_TRUE(node("1")->expanded());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centreOf(node("1")));
    EXPECT_TRUE(view()->isExpanded(indexOf(node("1"))));
}

TEST_F(DevicesPage, ShowOfflineNodesHidesAndShowsOfflineComputers)
{
    defaults.setValue(QStringLiteral("showOfflineNodes"), false);
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "offline",
        "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "offline"}]})"));
    ASSERT_TRUE(waitUntil([this] { return listedComputers() == QStringList({"1", "3"}); }));

    // Without any change of the model.
    defaults.setValue(QStringLiteral("showOfflineNodes"), true);
    ASSERT_TRUE(waitUntil([this] { return listedComputers().contains(QStringLiteral("2")); }));
    EXPECT_EQ(listedComputers().size(), 3);
    defaults.setValue(QStringLiteral("showOfflineNodes"), false);
    EXPECT_TRUE(waitUntil([this] { return listedComputers() == QStringList({"1", "3"}); }));
}

TEST_F(DevicesPage, ArrivingComputersTouchOnlyTheirOwnRows)
{
    // The user collapsed one computer: arrivals leave it so.
    view()->collapse(view()->devicesModel()->indexOfItem(node("2")));
    ASSERT_TRUE(waitUntil([this] { return !node("2")->expanded(); }));
    QAbstractItemModel* items = view()->devicesModel();
    // What the collapse asked for has run once a call posted now runs.
    const auto settle = [items] {
        bool settled = false;
        QMetaObject::invokeMethod(items, [&settled] { settled = true; }, Qt::QueuedConnection);
        return waitUntil([&settled] { return settled; });
    };
    ASSERT_TRUE(settle());
    QSignalSpy inserted(items, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(items, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(items, &QAbstractItemModel::rowsMoved);
    QSignalSpy laidOut(items, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(items, &QAbstractItemModel::modelReset);
    // The computers at both ends of each redrawn range, read when it is redrawn: its rows
    // move as computers arrive. A range runs from one changed item to another.
    QStringList redrawnEnds;
    QObject context;
    QObject::connect(items, &QAbstractItemModel::dataChanged, &context,
                     [this, &redrawnEnds](const QModelIndex& first, const QModelIndex& last) {
                         for (const QModelIndex& end : {first, last}) {
                             const QModelIndex computer = end.parent().isValid() ? end.parent() : end;
                             redrawnEnds.append(view()->devicesModel()->nodeAt(computer)->nodeId());
                         }
                     });

    // One event each, in turn; ids that land before, between and after the rows shown, and an
    // offline computer, which is not listed.
    const QStringList arriving{"12", "0", "7", "30", "5"};
    for (const QString& id : arriving) {
        model.updateNodeFromJson(QJsonObject{{"id_comp", id}, {"comp_name", "pc " + id}, {"status", "online"},
                                             {"devices", QJsonArray{QJsonObject{{"id_device", "d" + id}, {"usb_info", QJsonObject{{"class", 8}}},
                                                                                {"status", "online"}}}}});
        QCoreApplication::processEvents();
    }
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "9", "comp_name": "away", "status": "offline",
        "devices": [{"id_device": "z", "usb_info": {"class": 8}, "status": "online"}]})"));
    const QStringList shown{"1", "0", "2", "5", "7", "12", "30", "3"};
    const auto listed = [this, items] {
        QStringList ids;
        for (int row = 0; row < items->rowCount(); ++row)
            ids.append(view()->devicesModel()->nodeAt(items->index(row, 0))->nodeId());
        return ids;
    };
    ASSERT_TRUE(waitUntil([&] { return listed() == shown; })) << listed().join(' ').toStdString();
    // The new rows expanded, the collapsed one not.
    ASSERT_TRUE(waitUntil([this] { return view()->isExpanded(view()->devicesModel()->indexOfItem(node("7"))); }));
    ASSERT_TRUE(settle());

    // Each new computer: one row inserted at the top level; nothing moved, removed or laid out anew.
    EXPECT_EQ(inserted.size(), arriving.size());
    for (const QList<QVariant>& signal : inserted) {
        EXPECT_FALSE(signal.at(0).toModelIndex().isValid());
        EXPECT_EQ(signal.at(1).toInt(), signal.at(2).toInt());
    }
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(laidOut.size(), 0);
    EXPECT_EQ(reset.size(), 0);
    // Rows redrawn: only those of the new computers.
    for (const QString& id : redrawnEnds)
        EXPECT_TRUE(arriving.contains(id)) << id.toStdString();
    EXPECT_FALSE(view()->isExpanded(view()->devicesModel()->indexOfItem(node("2"))));
    for (const QString& id : arriving)
        EXPECT_TRUE(view()->isExpanded(view()->devicesModel()->indexOfItem(model.findNodeWithId(id).get()))) << id.toStdString();
}
