#pragma once

#include <QTableView>

// The invites table never takes the keyboard focus, so typing goes on in the e-mail field.
class CVInvitesTable : public QTableView
{
    Q_OBJECT
public:
    explicit CVInvitesTable(QWidget* parent = nullptr);
};
