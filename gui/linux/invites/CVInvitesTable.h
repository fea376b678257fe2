#pragma once

#include <QTableView>

// The invites table. A click leaves the keyboard focus in the e-mail field, so typing goes on
// there; Tab reaches the table, which starts on the first row's delete link. The arrows move
// between the cells; Enter or Space on a delete link, or Delete anywhere in a row, withdraws
// that row's invite as a click on its link does.
class CVInvitesTable : public QTableView
{
    Q_OBJECT
public:
    explicit CVInvitesTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The delete link of the row, or of the row before it when it is gone.
    void moveToDeleteLink(int row);

    int m_rowBeforeReset = -1;
};
