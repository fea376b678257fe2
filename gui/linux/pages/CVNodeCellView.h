#pragma once

#include "pages/CVCellView.h"

class Node;
struct NodeDisplayedName;

// A computer's row: the arrow that shows or hides its devices (when it has any), its
// indicator, its name (another account's e-mail in bold) and status, grey with white text for
// this computer, light grey with dark text for the others.
class CVNodeCellView : public CVCellView
{
    Q_OBJECT
public:
    using CVCellView::CVCellView;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the arrow is drawn, and where a click on it shows or hides the devices.
    static QRect disclosureFrame(const QRect& row);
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
    enum class Disclosure { None, Closed, Open };
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const Node& node, Disclosure disclosure) const;
    static void drawDisclosure(QPainter& painter, const QRect& frame, bool open, const QColor& color);
};
