#include "text/IsolatedText.h"
#include "WindowTitle.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

const QString kFsi(QChar(0x2068));
const QString kPdi(QChar(0x2069));

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The ends of a line that Qt breaks at, and the other ends of a paragraph (vertical tab, form
// feed, the information separators and next line).
const QList<QString> kLineEnds{"\n", "\r\n", "\r", QString(QChar(0x2028)), QString(QChar(0x2029))};
const QList<QString> kParagraphEnds{QString(QChar(0x0B)), QString(QChar(0x0C)), QString(QChar(0x1C)),
                                    QString(QChar(0x1D)), QString(QChar(0x1E)), QString(QChar(0x85))};

// The letters a, b, c... with the ends between them.
QString lettersBetween(const QList<QString>& ends)
{
    QString text(QLatin1Char('a'));
    for (qsizetype n = 0; n < ends.size(); ++n)
        text += ends.at(n) + QChar(char16_t(u'b' + n));
    return text;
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
        // One line: an isolate ends at a line end, and a place of one line shows no second.
        {"every kind of line end becomes a space", lettersBetween(kLineEnds + kParagraphEnds), kFsi + "a b c d e f g h i j k l" + kPdi},
        {"an override beside a line end", U(u"\u202Eab\ncd"), kFsi + "ab cd" + kPdi},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolatedText(c.outside).toStdString(), c.shown.toStdString()) << c.what;
}

// A mark before the first letter would set the isolate's direction: "U+200F user@example.com!"
// would show as "!user@example.com". Each mark goes wherever it stands, as the controls do.
TEST(IsolatedText, DirectionMarksGo)
{
    const struct
    {
        const char* what;
        char16_t mark;
    } marks[] = {{"left-to-right mark", 0x200E}, {"right-to-left mark", 0x200F}, {"Arabic letter mark", 0x061C}};
    const QString shown = kFsi + "user@example.com!" + kPdi;
    for (const auto& mark : marks) {
        const QString m(QChar(mark.mark));
        const IsolationCase cases[] = {
            {"at the start", m + "user@example.com!", shown},
            {"in the middle", "user@" + m + "example.com!", shown},
            {"at the end", "user@example.com!" + m, shown},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(isolatedText(c.outside).toStdString(), c.shown.toStdString()) << mark.what << ", " << c.what;
            EXPECT_EQ(isolatedLines(c.outside).toStdString(), c.shown.toStdString()) << mark.what << ", " << c.what;
        }
    }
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
        // Each of these ends a paragraph, which no isolate reaches past.
        {"the other ends of a paragraph", lettersBetween(kParagraphEnds),
         kFsi + "a" + kPdi + "\n" + kFsi + "b" + kPdi + "\n" + kFsi + "c" + kPdi + "\n" + kFsi + "d" + kPdi + "\n" + kFsi + "e"
             + kPdi + "\n" + kFsi + "f" + kPdi + "\n" + kFsi + "g" + kPdi},
        {"an empty line stays empty", "a\n\nb", kFsi + "a" + kPdi + "\n\n" + kFsi + "b" + kPdi},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isolatedLines(c.outside).toStdString(), c.shown.toStdString()) << c.what;
}
