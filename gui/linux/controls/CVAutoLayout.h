#pragma once

#include <QPointer>
#include <QWidget>

// Edges and sizes that a constraint ties together (the numbers are the classic layout
// attribute codes).
enum class CVLayoutAttribute : int {
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
};

// first.attribute = second.secondAttribute * 1 + constant, or first.attribute = constant when
// there is no second item. Items are the constrained view's superview or its siblings.
struct CVLayoutConstraint
{
    QPointer<QWidget> first;
    CVLayoutAttribute attribute = CVLayoutAttribute::Top;
    QPointer<QWidget> second;
    bool hasSecond = false;
    CVLayoutAttribute secondAttribute = CVLayoutAttribute::Top;
    qreal constant = 0;

    static CVLayoutConstraint constrain(CVLayoutAttribute a, QWidget* x, CVLayoutAttribute b, QWidget* y, qreal c);
    static CVLayoutConstraint constrain(CVLayoutAttribute a, QWidget* x, CVLayoutAttribute b, QWidget* y);
    static CVLayoutConstraint constrain(CVLayoutAttribute a, QWidget* x, qreal c);
};

// Keeps views in place by their constraints: a view with constraints is positioned (outside
// any QLayout of its superview) whenever it or its superview changes size or it moves to
// another superview.
namespace CVAutoLayout {

// Makes the constraint part of its first item's layout.
void addConstraint(const CVLayoutConstraint& constraint);

// view.a = c
void constrain(QWidget* view, CVLayoutAttribute a, qreal c);
// view.a = superview.b + c (the view must have a superview)
void constrainEqualToSuperviews(QWidget* view, CVLayoutAttribute a, CVLayoutAttribute b, qreal c = 0);

// Takes the view out of its superview, with every constraint of the view that refers to
// another item; its own size constraints stay.
void removeFromSuperview(QWidget* view);

} // namespace CVAutoLayout
