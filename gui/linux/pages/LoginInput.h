#pragma once

#include <QString>

// What the login page accepts as typed, before anything is sent.
namespace LoginInput {

inline constexpr int kMinimumPasswordLength = 4;

// Not empty and shorter than the minimum.
bool passwordTooShort(const QString& password);
bool passwordHasSpaces(const QString& password);
bool passwordAcceptable(const QString& password);
// The login button is enabled exactly when this holds.
bool canLogIn(const QString& email, const QString& password);
// The e-mail notice shows while the text is not empty and not an address.
bool showsInvalidEmailNotice(const QString& email);

} // namespace LoginInput
