#pragma once

#include <QStyledItemDelegate>

// The address of an invite's row, which the service sends: shown isolated, so that an override
// in it cannot make it read as another address.
class CVInviteEmailCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
