/*
 * Turns the constraints of a view into one geometry in its superview's coordinates. addConstraint
 * finds or creates a Constraints object owned by the view, which stores the constraint and at once
 * applies the whole list. Each pass sorts the values into a horizontal and a vertical Axis,
 * resolves both and sets the geometry. The same object filters the events of the view and its
 * superview, so a resize or a new parent runs the pass again.
 */
#include "controls/CVAutoLayout.h"

#include <QEvent>
#include <QList>

#include <optional>

namespace {

bool IsHorizontal(CVLayoutAttribute attribute)
{
    return attribute == CVLayoutAttribute::Leading || attribute == CVLayoutAttribute::Trailing ||
           attribute == CVLayoutAttribute::Width || attribute == CVLayoutAttribute::CenterX;
}

// The attribute of an item in the coordinates of the constrained view's superview.
qreal ValueOf(const QWidget* item, CVLayoutAttribute attribute, const QWidget* superview)
{
    // The superview's own geometry is in its parent's coordinates, so its frame is put at the
    // origin to match the siblings' frames.
    const QRect frame = item == superview ? QRect(QPoint(0, 0), item->size()) : item->geometry();
    switch (attribute) {
    case CVLayoutAttribute::Top: return frame.y();
    // Far edges are position plus extent, as QRect::bottom() would be one less: y 10 and height 20
    // give 30.
    case CVLayoutAttribute::Bottom: return frame.y() + frame.height();
    case CVLayoutAttribute::Leading: return frame.x();
    case CVLayoutAttribute::Trailing: return frame.x() + frame.width();
    case CVLayoutAttribute::Width: return frame.width();
    case CVLayoutAttribute::Height: return frame.height();
    case CVLayoutAttribute::CenterX: return frame.x() + frame.width() / 2.0;
    }
    return 0;
}

// One axis: the start edge, the end edge, the centre and the extent, each when constrained.
struct Axis
{
    std::optional<qreal> start, end, centre, extent;

    // Origin and length from the constraints, the view's current length filling in.
    std::pair<int, int> resolve(int origin, int length) const
    {
        qreal size = extent.value_or(length);
        qreal from = origin;
        // Two edges outweigh an extent: start 10 and end 110 give length 100 even with an extent
        // of 50. An end alone keeps the length, so end 200 and length 80 give origin 120.
        if (start && end) {
            from = *start;
            size = *end - *start;
        } else if (start) {
            from = *start;
        } else if (end) {
            from = *end - size;
        } else if (centre) {
            from = *centre - size / 2.0;
        }
        return {qRound(from), qMax(0, qRound(size))};
    }
};

// The constraints of one view, kept as a child object of that view; it follows the view's
// superview and lays the view out again on every change of size.
class Constraints : public QObject
{
public:
    explicit Constraints(QWidget* view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("cvConstraints"));
        view->installEventFilter(this);
        watchSuperview();
    }

    static Constraints* of(QWidget* view, bool create)
    {
        // Only this file names a child "cvConstraints".
        auto* existing = static_cast<Constraints*>(
            view->findChild<QObject*>(QStringLiteral("cvConstraints"), Qt::FindDirectChildrenOnly));
        return existing || !create ? existing : new Constraints(view);
    }

    void add(const CVLayoutConstraint& constraint)
    {
        m_list.append(constraint);
        apply();
    }

    // Constraints that tie the view to itself, such as a width equal to its own height, stay too.
    void dropRelations()
    {
        m_list.removeIf([](const CVLayoutConstraint& c) { return c.hasSecond && c.second != c.first; });
    }

    void apply()
    {
        QWidget* superview = m_view->parentWidget();
        if (!superview)
            return;
        Axis horizontal, vertical;
        // Later entries overwrite earlier ones for the same slot, so the last constraint added
        // wins.
        for (const CVLayoutConstraint& c : std::as_const(m_list)) {
            if (c.hasSecond && !c.second)
                continue;  // the other item is gone
            const qreal value = (c.hasSecond ? ValueOf(c.second, c.secondAttribute, superview) : 0) + c.constant;
            Axis& axis = IsHorizontal(c.attribute) ? horizontal : vertical;
            switch (c.attribute) {
            case CVLayoutAttribute::Leading:
            case CVLayoutAttribute::Top: axis.start = value; break;
            case CVLayoutAttribute::Trailing:
            case CVLayoutAttribute::Bottom: axis.end = value; break;
            case CVLayoutAttribute::CenterX: axis.centre = value; break;
            case CVLayoutAttribute::Width:
            case CVLayoutAttribute::Height: axis.extent = value; break;
            }
        }
        const QRect current = m_view->geometry();
        const auto [x, width] = horizontal.resolve(current.x(), current.width());
        const auto [y, height] = vertical.resolve(current.y(), current.height());
        const QRect wanted(x, y, width, height);
        // setGeometry can send a Resize event that leads back here through eventFilter; an
        // unchanged geometry ends that cycle.
        if (wanted != current)
            m_view->setGeometry(wanted);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange) {
            // The filter has to move to the new superview, or its resizes would not reach this
            // object.
            watchSuperview();
            apply();
        } else if (event->type() == QEvent::Resize && (watched == m_view || watched == m_superview)) {
            apply();
        }
        return false;
    }

private:
    void watchSuperview()
    {
        if (m_superview)
            m_superview->removeEventFilter(this);
        m_superview = m_view->parentWidget();
        if (m_superview)
            m_superview->installEventFilter(this);
    }

    QWidget* m_view;
    // Turns null when the superview is destroyed, so watchSuperview does not touch a dead widget.
    QPointer<QWidget> m_superview;
    QList<CVLayoutConstraint> m_list;
};

} // namespace

CVLayoutConstraint CVLayoutConstraint::constrain(CVLayoutAttribute a, QWidget* x, CVLayoutAttribute b, QWidget* y, qreal c)
{
    // hasSecond is true even for a null y, and apply then skips the constraint instead of taking
    // the constant as the value.
    return {x, a, y, true, b, c};
}

CVLayoutConstraint CVLayoutConstraint::constrain(CVLayoutAttribute a, QWidget* x, CVLayoutAttribute b, QWidget* y)
{
    return constrain(a, x, b, y, 0);
}

CVLayoutConstraint CVLayoutConstraint::constrain(CVLayoutAttribute a, QWidget* x, qreal c)
{
    return {x, a, nullptr, false, CVLayoutAttribute::Top, c};
}

void CVAutoLayout::addConstraint(const CVLayoutConstraint& constraint)
{
    if (constraint.first)
        Constraints::of(constraint.first, true)->add(constraint);
}

void CVAutoLayout::constrain(QWidget* view, CVLayoutAttribute a, qreal c)
{
    addConstraint(CVLayoutConstraint::constrain(a, view, c));
}

void CVAutoLayout::constrainEqualToSuperviews(QWidget* view, CVLayoutAttribute a, CVLayoutAttribute b, qreal c)
{
    addConstraint(CVLayoutConstraint::constrain(a, view, b, view->parentWidget(), c));
}

void CVAutoLayout::removeFromSuperview(QWidget* view)
{
    // Relations go before the parent does, so a later superview does not lay the view out against
    // items of the old one. Without a parent, the view is no longer deleted along with its old
    // superview.
    if (Constraints* constraints = Constraints::of(view, false))
        constraints->dropRelations();
    if (view->parentWidget())
        view->setParent(nullptr);
}
