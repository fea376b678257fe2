#pragma once

#include <QString>

#include <optional>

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

enum class Field { Email, Password };

// The field that takes the keyboard once a sign-in ended with resultCode (the bridge's error
// domain when the sign-in did not finish), so that the user's next keys correct it: the e-mail
// for an address the service does not know or has blocked, else the password, where Return
// signs in again. Nothing for the results that leave the page.
std::optional<Field> fieldToCorrect(const QString& resultCode);

} // namespace LoginInput
