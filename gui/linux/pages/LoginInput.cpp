#include "pages/LoginInput.h"

#include "StringExtras.h"

namespace LoginInput {

bool passwordTooShort(const QString& password)
{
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

} // namespace LoginInput
