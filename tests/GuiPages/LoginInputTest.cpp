// The login page's input rules: when the button is enabled and which notice each text shows.

#include "pages/LoginInput.h"

#include <gtest/gtest.h>

namespace {

struct InputCase
{
    const char* email;
    const char* password;
    bool canLogIn;
    bool invalidEmailNotice;
    bool tooShortNotice;
    bool spacesNotice;
};

class LoginInputRules : public ::testing::TestWithParam<InputCase> {};

TEST_P(LoginInputRules, ButtonAndNotices)
{
    const InputCase& c = GetParam();
    const QString email = QString::fromUtf8(c.email), password = QString::fromUtf8(c.password);
    EXPECT_EQ(LoginInput::canLogIn(email, password), c.canLogIn);
    EXPECT_EQ(LoginInput::showsInvalidEmailNotice(email), c.invalidEmailNotice);
    EXPECT_EQ(LoginInput::passwordTooShort(password), c.tooShortNotice);
    EXPECT_EQ(LoginInput::passwordHasSpaces(password), c.spacesNotice);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginInputRules, ::testing::Values(
    // email               password     login  e-mail short  spaces
    InputCase{"",                 "",        false, false, false, false},
    InputCase{"ann",              "secret",  false, true,  false, false},
    InputCase{"ann@",             "secret",  false, true,  false, false},
    InputCase{"ann@example.com",  "",        false, false, false, false},
    InputCase{"ann@example.com",  "a",       false, false, true,  false},
    InputCase{"ann@example.com",  "abc",     false, false, true,  false},
    InputCase{"ann@example.com",  "abcd",    true,  false, false, false},
    InputCase{"ann@example.com",  "ab cd",   false, false, false, true},
    InputCase{"ann@example.com",  "a b",     false, false, true,  true},
    InputCase{"ann@example.com",  "    ",    false, false, false, true},
    InputCase{"ann@example.com",  "pässwörd", true, false, false, false}));

// After a sign-in, the keyboard goes to the field whose text the result blames, the password
// when it blames none (the same Return tries again), nowhere when the page is left.
TEST(LoginInputRules, FieldToCorrectAfterEachResult)
{
    using LoginInput::Field;
    const struct
    {
        const char* code;
        std::optional<Field> field;
    } cases[] = {{"OK", std::nullopt},
                 {"unsupported_protocol", std::nullopt},
                 {"NOT_REGISTERED", Field::Email},
                 {"PERMISSION_DENIED", Field::Email},
                 {"WRONG_PASSWORD", Field::Password},
                 {"http_connection_error", Field::Password},
                 {"timeout", Field::Password},
                 {"offline", Field::Password},
                 {"CONFIRM_REQUIRED", Field::Password},
                 {"", Field::Password}};
    for (const auto& c : cases)
        EXPECT_EQ(LoginInput::fieldToCorrect(QString::fromLatin1(c.code)), c.field) << c.code;
}

} // namespace
