/*
 * Stateless checks of the typed e-mail and password, each built on the simpler ones, plus the
 * choice of the field to correct after a failed sign-in.
 */
#include "pages/LoginInput.h"

#include "text/StringExtras.h"

namespace LoginInput {

bool passwordTooShort(const QString& password)
{
    // An empty password is not reported as too short, yet passwordAcceptable refuses it, since 0
    // is below 4.
    return !password.isEmpty() && password.size() < kMinimumPasswordLength;
}

bool passwordHasSpaces(const QString& password)
{
    return password.contains(QLatin1Char(' '));
}

bool passwordAcceptable(const QString& password)
{
    return password.size() >= kMinimumPasswordLength && !passwordHasSpaces(password);
}

bool canLogIn(const QString& email, const QString& password)
{
    return isValidEmailAddress(email) && passwordAcceptable(password);
}

bool showsInvalidEmailNotice(const QString& email)
{
    return !email.isEmpty() && !isValidEmailAddress(email);
}

std::optional<Field> fieldToCorrect(const QString& resultCode)
{
    if (resultCode == QLatin1String("OK") || resultCode == QLatin1String("unsupported_protocol"))
        return std::nullopt;
    if (resultCode == QLatin1String("NOT_REGISTERED") || resultCode == QLatin1String("PERMISSION_DENIED"))
        return Field::Email;
    // Every code not named above ends here, including ones added later.
    return Field::Password;
}

} // namespace LoginInput
