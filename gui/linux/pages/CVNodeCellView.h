#pragma once

#include "pages/CVCellView.h"

class Node;
struct NodeDisplayedName;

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

    // Where the name and the status go in a row: the status keeps its whole width right after
    // the name, and a name too long for what is left is cut short to fit.
    struct TextFrames
    {
        QRect name;
        QRect status;
    };
    static TextFrames textFrames(const QRect& row, const QFont& font, const NodeDisplayedName& name, const QString& status);

private:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const Node& node) const;
};
