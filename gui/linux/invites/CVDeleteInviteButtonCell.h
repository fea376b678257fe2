#pragma once

#include <QStyledItemDelegate>

// The delete link of an invite's row: the localized title, centred, in link blue, framed while
// the keyboard is on it. A click on it sets true as the cell's value, which withdraws the invite.
class CVDeleteInviteButtonCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QString title();
    static QFont titleFont();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
