/*
 * Builds the invites view, an e-mail row above a table, and refits it to its rows. loadView()
 * makes the widgets, viewDidLoad() gives them texts and connections and does the first
 * reloadData(), and later calls of reloadData() reread the model and size the table area by the
 * functions of InvitesRules. Sending goes from the button, or from Return through the button, to
 * sendInvite(), which asks the source for the device at that moment. The model belongs to the
 * controller, the widgets to the view, so the widget pointers can turn null while the controller
 * lives on.
 */
#include "invites/CVInvitesViewController.h"

#include "text/Localizer.h"
#include "controls/CVColoredButton.h"
#include "invites/CVDeleteInviteButtonCell.h"
#include "invites/CVInviteEmailCell.h"
#include "invites/CVInvitesTable.h"
#include "invites/InvitesRules.h"
#include "model/Device.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLineEdit>

namespace {

constexpr int kRowHeight = 20;
constexpr int kMargin = 12;
constexpr int kFieldToButton = 8;

} // namespace

// m_device is declared before m_model, so the source is copied for sendInvite() before the
// parameter is moved into the model. In the reverse order the copy would be taken from a
// moved-from source.
CVInvitesViewController::CVInvitesViewController(CVInvitesTableModel::DeviceSource device, QObject* parent)
    : CVViewController(parent)
    , m_device(device)
    , m_model(new CVInvitesTableModel(std::move(device), this))
{
}

QWidget* CVInvitesViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("InvitesPopover"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(0);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(kFieldToButton);
    m_emailTextfield = new QLineEdit(view);
    m_emailTextfield->setObjectName(QStringLiteral("emailTextfield"));
    m_sendButton = new CVBlueButton(view);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    // Tab reaches it; a click leaves the keyboard in the field for the next address.
    m_sendButton->setFocusPolicy(Qt::TabFocus);
    fieldRow->addWidget(m_emailTextfield, 1);
    fieldRow->addWidget(m_sendButton);
    layout->addLayout(fieldRow);

    // The layout's own spacing is 0, so this item alone makes the gap above the table, and
    // reloadData() can open and close it.
    m_tableTopContraint = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(m_tableTopContraint);

    // The area keeps its height while the table in it is hidden.
    m_tableArea = new QWidget(view);
    m_tableArea->setObjectName(QStringLiteral("tableArea"));
    auto* areaLayout = new QVBoxLayout(m_tableArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_invitesTable = new CVInvitesTable(m_tableArea);
    m_invitesTable->setObjectName(QStringLiteral("invitesTable"));
    m_invitesTable->setModel(m_model);
    // The texts of a row in the size of its delete link, so that they share one line.
    m_invitesTable->setFont(CVDeleteInviteButtonCell::titleFont());
    // The table does not take ownership of a column's delegate; having it as parent is what
    // deletes the delegate with it.
    m_invitesTable->setItemDelegateForColumn(CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button")),
                                             new CVDeleteInviteButtonCell(m_invitesTable));
    m_invitesTable->setItemDelegateForColumn(CVInvitesTableModel::columnWithIdentifier(QStringLiteral("email")),
                                             new CVInviteEmailCell(m_invitesTable));
    m_invitesTable->verticalHeader()->setMinimumSectionSize(0);
    m_invitesTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* columns = m_invitesTable->horizontalHeader();
    // resizeSection() raises a width to the minimum section size, so the style's minimum could
    // make a column wider than fixWidthForColumnWithIdentifier() asks.
    columns->setMinimumSectionSize(0);
    columns->setSectionResizeMode(QHeaderView::Fixed);
    // The e-mail column takes whatever width the fixed ones leave. This has to follow setModel(),
    // since the section must exist, and the call for all columns, which would overwrite it.
    columns->setSectionResizeMode(CVInvitesTableModel::columnWithIdentifier(QStringLiteral("email")), QHeaderView::Stretch);
    areaLayout->addWidget(m_invitesTable);
    layout->addWidget(m_tableArea);
    return view;
}

void CVInvitesViewController::viewDidLoad()
{
    const QString placeholder = Localizer::localizedStringForKey(QStringLiteral("invite/email.placeholder"));
    m_emailTextfield->setPlaceholderText(placeholder);
    m_emailTextfield->setAccessibleName(placeholder);
    m_invitesTable->setAccessibleName(Localizer::localizedStringForKey(QStringLiteral("invites-list-name")));
    m_sendButton->setText(Localizer::localizedStringForKey(QStringLiteral("invite/send.button")));
    const auto followField = [this](const QString& text) { m_sendButton->setEnabled(canSendInvite(text)); };
    connect(m_emailTextfield, &QLineEdit::textChanged, m_sendButton, followField);
    // textChanged reports only later changes, so the button's state for the text already in the
    // field is set by hand.
    followField(m_emailTextfield->text());
    connect(m_sendButton, &QPushButton::clicked, this, &CVInvitesViewController::sendInvite);
    // Return goes through the button's click(), so both ways of sending share one path and one
    // condition.
    connect(m_emailTextfield, &QLineEdit::returnPressed, m_sendButton, [this] {
        if (m_sendButton->isEnabled())
            m_sendButton->click();
    });
    reloadData();
    // Whoever focuses the view focuses the field.
    view()->setFocusProxy(m_emailTextfield);
}

// A call before the view is loaded is dropped; viewDidLoad() makes up for it. With 3 invites and
// 20 pixel rows the area becomes (3 + 1) * 20 = 80 high and lies 20 below the field. Without
// invites it is a strip 2 high with no gap, and the table is hidden.
void CVInvitesViewController::reloadData()
{
    if (!isViewLoaded())
        return;
    m_model->reload();
    const int rows = m_model->rowCount();
    const InvitesTableArea area = invitesTableArea(rows, m_invitesTable->verticalHeader()->defaultSectionSize());
    m_tableArea->setFixedHeight(area.height);
    m_tableTopContraint->changeSize(0, area.top, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_invitesTable->setVisible(area.tableShown);
    if (area.tableShown) {
        fixWidthForColumnWithIdentifier(QStringLiteral("delete_button"), rows);
        fixWidthForColumnWithIdentifier(QStringLiteral("status"), rows);
    }
    // A spacer's changeSize() does not tell the layout it is in. Without this the old gap could
    // still count when the popover fits itself to the content.
    view()->layout()->invalidate();
}

// Each cell's width is asked of the delegate that draws it, so the rows must be in the model
// already. Cells of 48, 61 and 55 give a column of 61 + 10 = 71. An identifier without a column is
// ignored.
void CVInvitesViewController::fixWidthForColumnWithIdentifier(const QString& identifier, int rowCount)
{
    const int column = CVInvitesTableModel::columnWithIdentifier(identifier);
    if (column < 0 || !m_invitesTable)
        return;
    QAbstractItemDelegate* cell = m_invitesTable->itemDelegateForColumn(column);
    // A column without a delegate of its own is drawn by the table's general one, so that one
    // measures it.
    if (!cell)
        cell = m_invitesTable->itemDelegate();
    QStyleOptionViewItem option;
    option.initFrom(m_invitesTable);
    QList<int> widths;
    for (int row = 0; row < rowCount; ++row)
        widths.append(cell->sizeHint(option, m_model->index(row, column)).width());
    m_invitesTable->horizontalHeader()->resizeSection(column, fixedColumnWidth(widths));
}

void CVInvitesViewController::sendInvite()
{
    Device* device = m_device ? m_device() : nullptr;
    if (!device || !m_emailTextfield)
        return;
    // The answer may come after the view is gone. The callback therefore holds the address and a
    // tracked pointer to the field, not the controller, and does nothing once the field is
    // deleted.
    const QString email = m_emailTextfield->text();
    // A sent address leaves the field for the next one, unless the user typed on meanwhile.
    device->addInviteToEmail(email, [field = m_emailTextfield, email] {
        if (field && field->text() == email)
            field->clear();
    });
}

// Null until loadView() has run and again once the view is deleted; the same holds for the field
// and the button below.
CVInvitesTable* CVInvitesViewController::invitesTable() const
{
    return m_invitesTable;
}

QLineEdit* CVInvitesViewController::emailTextfield() const
{
    return m_emailTextfield;
}

QPushButton* CVInvitesViewController::sendButton() const
{
    return m_sendButton;
}

// The spacer is a plain pointer that would dangle after the view is deleted, so the tracked
// pointer to the table area is tested in its place.
int CVInvitesViewController::tableTop() const
{
    return m_tableArea ? m_tableTopContraint->sizeHint().height() : 0;
}
