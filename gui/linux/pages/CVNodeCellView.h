#pragma once

#include "pages/CVCellView.h"

class Node;

// A computer's row: its indicator, its name (another account's e-mail in bold) and status,
// grey with white text for this computer, light grey with dark text for the others.
class CVNodeCellView : public CVCellView
{
    Q_OBJECT
public:
    using CVCellView::CVCellView;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QRect nameFrame(const QRect& row);

private:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const Node& node) const;
};
