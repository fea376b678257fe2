// The invites popover's rules and its table's rows, without widgets: the table area's size,
// the status texts, the send button's enabling, the fixed columns' widths.

#include "text/Localizer.h"
#include "invites/CVInvitesTableModel.h"
#include "invites/InvitesRules.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/Node.h"

#include <QJsonDocument>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Expected texts are looked up by key, so the tests don't depend on the wording the localizer
// returns.
QString Text(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

} // namespace

// In these cases the first number is (rows + 1) * rowHeight, held at 200: 8 rows of 20 give 180, 9
// give 200, and so do 500. One row of 17 gives 34 while the second number stays 20, so the second
// doesn't follow the row height. With no rows the table is hidden. The 2^40 case fails if the
// count is narrowed to int before it is limited, as its low 32 bits are zero.
TEST(InvitesRules, TableAreaFollowsTheNumberOfInvites)
{
    struct Case
    {
        qsizetype rows;
        int rowHeight;
        InvitesTableArea area;
    } const cases[] = {
        {0, 20, {2, 0, false}},
        {1, 20, {40, 20, true}},
        {8, 20, {180, 20, true}},
        {9, 20, {200, 20, true}},
        {500, 20, {200, 20, true}},
        {1, 17, {34, 20, true}},
        {qsizetype(1) << 40, 20, {200, 20, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.rowHeight);
        const InvitesTableArea area = invitesTableArea(c.rows, c.rowHeight);
        EXPECT_EQ(area.height, c.area.height);
        EXPECT_EQ(area.top, c.area.top);
        EXPECT_EQ(area.tableShown, c.area.tableShown);
    }
}

TEST(InvitesRules, StatusTexts)
{
    EXPECT_EQ(inviteStatusText(QStringLiteral("created")), Text("invite/status:created"));
    EXPECT_EQ(inviteStatusText(QStringLiteral("accepted")), Text("invite/status:accepted"));
    // Without this, a lookup that gave one and the same text for both keys would let the two
    // checks above pass for nothing.
    EXPECT_NE(Text("invite/status:created"), Text("invite/status:accepted"));
    // The match is exact: a capital letter or a trailing space makes the word unknown, and an
    // unknown word gives an empty text, not the word itself.
    for (const char* other : {"", "Accepted", "declined", "created "})
        EXPECT_TRUE(inviteStatusText(QString::fromLatin1(other)).isEmpty()) << other;
}

// The domain needs a dot with something after it, so "bo@x" and "bo@x." are refused. A leading
// space is refused too: the rule doesn't trim the text.
TEST(InvitesRules, SendNeedsAValidAddress)
{
    struct Case
    {
        const char* text;
        bool enabled;
    } const cases[] = {
        {"", false}, {"bo", false}, {"bo@", false}, {"bo@x", false}, {"bo@x.", false}, {" bo@x.org", false},
        {"bo@x.org", true}, {"first.last+tag@mail.example.com", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canSendInvite(QString::fromLatin1(c.text)), c.enabled) << c.text;
}

// The width is the widest entry plus 10, wherever that entry stands: 61 gives 71. An empty list
// leaves the 10.
TEST(InvitesRules, FixedColumnWidths)
{
    EXPECT_EQ(fixedColumnWidth({}), 10);
    EXPECT_EQ(fixedColumnWidth({40}), 50);
    EXPECT_EQ(fixedColumnWidth({12, 61, 30}), 71);
}

TEST(InvitesTableModel, RowsOfTheDeviceAndNoneWithoutIt)
{
    Model model;
    model.logIn();
    model.updateNodeFromJson(QJsonDocument::fromJson(R"({"id_comp": "1", "comp_name": "here", "status": "online",
        "local": true, "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online", "invites": [
            {"id_invite": "4", "email": "bo@x.org", "status": "created"},
            {"id_invite": "5", "email": "cy@x.org", "status": "accepted"},
            {"id_invite": "6", "email": "di@x.org", "status": "withdrawn"}]}]})")
                                 .object());
    // The QPointer watches the device without owning it and turns null once the device is
    // destroyed.
    QPointer<Device> device = model.findNodeWithId(QStringLiteral("1"))->deviceWithId(QStringLiteral("a")).get();
    ASSERT_TRUE(device);
    // The table gets its device through this function. The pointer is captured by reference, so it
    // must outlive the table, which the order of declaration ensures.
    CVInvitesTableModel table([&device] { return device.data(); });

    EXPECT_EQ(CVInvitesTableModel::columnIdentifiers(), (QStringList{"email", "status", "delete_button"}));
    ASSERT_EQ(table.rowCount(), 3);
    ASSERT_EQ(table.columnCount(), 3);
    const int email = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("email"));
    const int status = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("status"));
    const int remove = CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button"));
    EXPECT_EQ(table.data(table.index(1, email), Qt::DisplayRole).toString(), QStringLiteral("cy@x.org"));
    EXPECT_EQ(table.data(table.index(0, status), Qt::DisplayRole).toString(), Text("invite/status:created"));
    EXPECT_EQ(table.data(table.index(1, status), Qt::DisplayRole).toString(), Text("invite/status:accepted"));
    // A status without a text, here "withdrawn", still makes a row; its cell is just empty.
    EXPECT_TRUE(table.data(table.index(2, status), Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(table.data(table.index(0, remove), Qt::DisplayRole).isValid());
    // Nothing is stored in the table itself.
    EXPECT_FALSE(table.setData(table.index(0, email), QStringLiteral("x@y.org"), Qt::EditRole));
    EXPECT_EQ(table.data(table.index(0, email), Qt::DisplayRole).toString(), QStringLiteral("bo@x.org"));

    // The computer drops the device: no rows, and a delete does nothing.
    model.updateNodeFromJson(QJsonDocument::fromJson(R"({"id_comp": "1", "comp_name": "here", "status": "online",
        "local": true, "devices": []})").object());
    // Null here shows that neither the model nor the table kept the device alive.
    ASSERT_FALSE(device);
    table.reload();
    EXPECT_EQ(table.rowCount(), 0);
}
