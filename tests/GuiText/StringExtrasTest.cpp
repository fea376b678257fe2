/*
 * Checks the free functions for text: validation of email addresses, URL encoding, placeholders,
 * joining, access keys and comparison by number. Larger sets of cases are tables of inputs with
 * their expected results, and a failing row prints its input so that it can be found. The
 * functions are called directly on literals, so the tests share no state and can run in any order.
 */
#include "text/StringExtras.h"

#include <gtest/gtest.h>

TEST(EmailAddress, WholeTextMustBeLocalPartAtDottedDomain)
{
    // The last row starts with a valid address and still fails, so the end of a line must not pass
    // for the end of the text. "co.uk" shows that the domain may have several dots.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"first.last+tag@example.co.uk", true},
        {"a_b%c-d@mail-host.example.org", true},
        {"user@example.com", true},
        {"USER@EXAMPLE.COM", true},
        {"user.example.com", false},     // no at sign
        {"user@localhost", false},       // domain without a dot
        {"user@example.c0m", false},     // last domain part with a digit
        {"user@example.com ", false},    // trailing blank
        {" user@example.com", false},    // leading blank
        {"us er@example.com", false},    // blank inside
        {"user@exa mple.com", false},
        {"user@@example.com", false},
        {"@example.com", false},
        {"user@.example.com", true},     // the pattern lets the domain start with a dot
        {"", false},
        {"user@example.com\nx@y.z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEmailAddress(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(UrlEncoding, OnlyUnreservedCharactersStay)
{
    EXPECT_EQ(urlEncoded("Az09-._~"), "Az09-._~");
    // Escapes are made from the UTF-8 bytes, not from the characters: the last letter is the two
    // bytes C3 A9 and becomes "%C3%A9". A blank becomes "%20", not "+".
    EXPECT_EQ(urlEncoded(QString::fromUtf8("a b/\xc3\xa9")), "a%20b%2F%C3%A9");
    EXPECT_EQ(urlEncoded("!*'();:@&=+$,/?%#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    // A plus sign left as it is would be read as a blank in a form-encoded query.
    EXPECT_EQ(urlEncoded("first.last+tag@example.com"), "first.last%2Btag%40example.com");
    EXPECT_EQ(urlEncoded(QString::fromUtf8("\xe2\x82\xac")), "%E2%82%AC");
    EXPECT_EQ(urlEncoded(""), "");
}

TEST(Placeholders, EveryOccurrenceReplacedByTheValuesText)
{
    // Numbers appear in their shortest form, 0.1 as "0.1". An invalid QVariant gives empty text,
    // so "from {email}." becomes "from .". In the last row the value equals its placeholder and
    // must neither vanish nor loop.
    const struct
    {
        const char* text;
        const char* placeholder;
        QVariant value;
        const char* expected;
    } cases[] = {
        {"{num} devices", "{num}", QVariant(12), "12 devices"},
        {"{num} devices", "{num}", QVariant(qlonglong(-7)), "-7 devices"},
        {"{num} KB", "{num}", QVariant(1.5), "1.5 KB"},
        {"{num} KB", "{num}", QVariant(0.1), "0.1 KB"},
        {"{name} and {name}", "{name}", QVariant(QString("Box")), "Box and Box"},
        {"from {email}.", "{email}", QVariant(), "from ."},
        {"no placeholder", "{name}", QVariant(QString("x")), "no placeholder"},
        {"{name} {email}", "{email}", QVariant(QString("a@b.c")), "{name} a@b.c"},
        {"{name}", "{name}", QVariant(QString("{name}")), "{name}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(QString::fromUtf8(c.text), c.placeholder, c.value), QString::fromUtf8(c.expected)) << c.text;
}

// A value that holds another placeholder (or its own) is never searched again.
TEST(Placeholders, AllReplacedInOnePass)
{
    const QString text = QStringLiteral("In use by {email} on {node}");
    EXPECT_EQ(s(text, {{"{email}", QStringLiteral("x{node}@evil.example")}, {"{node}", QStringLiteral("abc")}}),
              QStringLiteral("In use by x{node}@evil.example on abc"));
    // Replacing pair after pair would first put "{email}" in for "{node}" and then turn both into
    // the address. The order of the pairs must not matter.
    EXPECT_EQ(s(text, {{"{node}", QStringLiteral("{email}")}, {"{email}", QStringLiteral("a@b.c")}}),
              QStringLiteral("In use by a@b.c on {email}"));
    // Each "{a}" gives "1" and "{b}" gives nothing, hence "11". The empty placeholder matches
    // nowhere, so its 2 does not appear.
    EXPECT_EQ(s(QStringLiteral("{a}{b}{a}"), {{"{a}", 1}, {"{b}", QVariant()}, {"", 2}}), QStringLiteral("11"));
}

TEST(Join, PresentPartsJoinedWithTheSeparator)
{
    EXPECT_EQ(join(QString("a"), QString("b"), "?"), std::optional<QString>("a?b"));
    EXPECT_EQ(join(QString("a"), std::nullopt, "?"), std::optional<QString>("a"));
    EXPECT_EQ(join(std::nullopt, QString("b"), "?"), std::optional<QString>("b"));
    EXPECT_EQ(join(std::nullopt, std::nullopt, "?"), std::nullopt);
    // An empty string is present, unlike nullopt, so the separator stays.
    EXPECT_EQ(join(QString(""), QString(""), " - "), std::optional<QString>(" - "));
}

TEST(AccessKeys, MarkersAreTakenOutAndDoubledAmpersandsKeptOnce)
{
    // A single ampersand is dropped even at the end, where no letter follows it.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"&About Corvanti", "About Corvanti"}, {"Mi&nimize", "Minimize"}, {"Save && Quit", "Save & Quit"},
        {"Plain", "Plain"}, {"Trailing&", "Trailing"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutAccessKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// Computer ids and package versions: runs of digits count by value.
TEST(StringExtras, CompareWithNumbers)
{
    struct Case { const char* a; const char* b; int order; };
    // In "x9y" and "x10" the runs 9 and 10 decide before the "y" is looked at. Leading zeros do
    // not count, so "007" equals "7". The numbers of 20 and 21 digits are too large for 64 bits,
    // so runs can't be compared by converting them to a machine integer.
    const Case cases[] = {
        {"9", "10", -1},          {"10", "9", 1},          {"a2", "a10", -1},     {"a", "a1", -1},
        {"007", "7", 0},          {"x9y", "x10", -1},      {"abc", "abd", -1},    {"", "", 0},
        {"", "1", -1},            {"123456789012345678901", "99", 1},
        {"2.0.10", "2.0.9", 1},   {"1.10", "1.9", 1},      {"2.010", "2.10", 0},  {"2.0", "2.0.1", -1},
        {"2.0.1", "2.0", 1},      {"1.0b2", "1.0b10", -1}, {"1.0a", "1.0b", -1},  {"1.0-2", "1.0-10", -1},
        {"99999999999999999999.1", "99999999999999999999.0", 1},
        // Digits of other scripts are characters like any other, not numbers.
        {"v\u0669", "v10", 1},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(compareWithNumbers(a, b), c.order) << c.a << " vs " << c.b;
        // Swapping the texts must negate the result, and the result has to be exactly -1, 0 or 1.
        EXPECT_EQ(compareWithNumbers(b, a), -c.order) << c.b << " vs " << c.a;
    }
}
