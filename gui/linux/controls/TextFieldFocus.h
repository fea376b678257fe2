#pragma once

#include <QString>

#include <functional>

class QLineEdit;

// Moving the keyboard focus to a text field by its content (the login page's fields).

// Gives the field the focus of its window when condition(text) holds; true only when it held
// and the field took the focus.
bool becomeFirstResponderIf(QLineEdit* field, const std::function<bool(const QString&)>& condition);
bool becomeFirstResponderIfEmpty(QLineEdit* field);
// Puts the focus on the field whatever its text, so the user corrects it next.
void indicateError(QLineEdit* field);
