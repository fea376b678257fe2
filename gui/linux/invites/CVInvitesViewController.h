#pragma once

#include "invites/CVInvitesTableModel.h"
#include "pages/CVViewController.h"

#include <QPointer>

class CVInvitesTable;
class QLineEdit;
class QPushButton;
class QSpacerItem;

// The content of the invites popover ("InvitesPopover"): an e-mail field with a send button,
// and below them the device's invites, each with its status and a delete link. The table area
// grows with the invites; a click leaves the keyboard focus in the e-mail field, Tab goes on to
// the send button and the table.
class CVInvitesViewController : public CVViewController
{
    Q_OBJECT
public:
    explicit CVInvitesViewController(CVInvitesTableModel::DeviceSource device, QObject* parent = nullptr);

    // Reads the invites again and sizes the table area to them.
    void reloadData();
    // The column takes the widest natural width of its cells plus some room.
    void fixWidthForColumnWithIdentifier(const QString& identifier, int rowCount);
    // Invites the field's address to the device; the field is emptied once the service took it.
    void sendInvite();

    CVInvitesTable* invitesTable() const;
    QLineEdit* emailTextfield() const;
    QPushButton* sendButton() const;
    // The table area: its fixed height and its distance from the field above it.
    QWidget* tableArea() const { return m_tableArea; }
    int tableTop() const;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    CVInvitesTableModel::DeviceSource m_device;
    CVInvitesTableModel* m_model;
    QPointer<CVInvitesTable> m_invitesTable;
    QPointer<QLineEdit> m_emailTextfield;
    QPointer<QPushButton> m_sendButton;
    QPointer<QWidget> m_tableArea;
    // Owned by the view's layout, which lives as long as m_tableArea.
    QSpacerItem* m_tableTopContraint = nullptr;
};
