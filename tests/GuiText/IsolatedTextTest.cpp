#include "text/IsolatedText.h"
#include "WindowTitle.h"

#include <gtest/gtest.h>

namespace {

const QString kFsi(QChar(0x2068));
const QString kPdi(QChar(0x2069));

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

struct IsolationCase
{
    const char* what;
    QString outside;
    QString shown;
};

} // namespace

TEST(IsolatedText, DirectionControlsGoAndTheNameIsIsolated)
{
    const IsolationCase cases[] = {
        {"plain", "desk", kFsi + "desk" + kPdi},
        {"right-to-left override", U(u"\u202Egpj.exe"), kFsi + "gpj.exe" + kPdi},
        {"embeddings and a stray pop", U(u"a\u202Ab\u202Bc\u202Cd\u202De"), kFsi + "abcde" + kPdi},
        // An isolate's end inside the name would close the isolate early.
        {"isolates", U(u"x\u2066y\u2067z\u2069\u2068w"), kFsi + "xyzw" + kPdi},
        {"a right-to-left name keeps its letters", U(u"\u05E9\u05DC\u05D5\u05DD"), kFsi + U(u"\u05E9\u05DC\u05D5\u05DD") + kPdi},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolatedText(c.outside), c.shown) << c.what;
}

TEST(IsolatedText, TheWindowTitleIsolatesTheAccountsAddress)
{
    EXPECT_EQ(WindowTitle(true, U(u"\u202Egpj.exe")), "Corvanti - " + kFsi + "gpj.exe" + kPdi);
}

// No line of a text from elsewhere can turn the next line around: each is isolated on its own.
TEST(IsolatedText, EachLineIsIsolatedOnItsOwn)
{
    const IsolationCase cases[] = {
        {"one line", "desk", kFsi + "desk" + kPdi},
        {"an override ends with its line", U(u"\u202Eabc\ndef"), kFsi + "abc" + kPdi + "\n" + kFsi + "def" + kPdi},
        {"every kind of line end", U(u"a\r\nb\rc\u2028d\u2029e"),
         kFsi + "a" + kPdi + "\n" + kFsi + "b" + kPdi + "\n" + kFsi + "c" + kPdi + "\n" + kFsi + "d" + kPdi + "\n" + kFsi + "e" + kPdi},
        {"an empty line stays empty", "a\n\nb", kFsi + "a" + kPdi + "\n\n" + kFsi + "b" + kPdi},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolatedLines(c.outside), c.shown) << c.what;
}
