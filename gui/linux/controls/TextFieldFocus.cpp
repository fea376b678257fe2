#include "controls/TextFieldFocus.h"

#include <QLineEdit>

bool becomeFirstResponderIf(QLineEdit* field, const std::function<bool(const QString&)>& condition)
{
    if (!field || !condition || !condition(field->text()))
        return false;
    indicateError(field);
    // A disabled field or one that refuses focus leaves the window's focus where it was.
    return field->window()->focusWidget() == field;
}

bool becomeFirstResponderIfEmpty(QLineEdit* field)
{
    return becomeFirstResponderIf(field, [](const QString& text) { return text.isEmpty(); });
}

void indicateError(QLineEdit* field)
{
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}
