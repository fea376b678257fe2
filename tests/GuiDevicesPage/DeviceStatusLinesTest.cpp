// A device's status line in the one or two lines its row has: the names in it cut before the
// application's words and the traffic.

#include "PaintedTexts.h"
#include "pages/DeviceStatusLines.h"
#include "text/IsolatedText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Ends each status built here. It is expected whole in every case that cuts names, except the
// narrowest one.
const QString kTraffic = QStringLiteral("{in 4.89 GB, out 964.5 MB}");

// Builds a status with both names wrapped by isolatedText. The marks this adds are invisible but
// part of the string, so expected texts go through read() before they are compared.
QString inUse(const QString& address, const QString& computer)
{
    return "In use by " + isolatedText(address) + " on " + isolatedText(computer) + " " + kTraffic;
}

// The lines read as one, without their isolates and blanks.
QString read(const QStringList& lines)
{
    // Dropping the blanks makes the result independent of where the line was broken: "In use by"
    // reads as "Inuseby" whether or not the break falls inside it.
    return lines.join(QString()).remove(QRegularExpression(QStringLiteral("[ \\x{2068}\\x{2069}]")));
}

} // namespace

TEST(DeviceStatusLines, NamesAreCutTheLongestFirstBeforeTheWordsAndTheTraffic)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString address = QStringLiteral("maximilian.alexander.wolfeschlegelsteinhausen@workshop-example.com");
    const QString computer = QStringLiteral("Workshop PC in the back room by the door");
    const QChar ellipsis(0x2026);
    // Widths come from the font's own metrics, so the cases hold with any font. Two thirds of the
    // short status is too narrow for one line, while two such lines offer four thirds of it,
    // enough to cut nothing.
    const int width = metrics.horizontalAdvance(inUse(QStringLiteral("ann@x"), computer)) * 2 / 3;
    // The traffic text has braces and dots, which mean something else in a pattern.
    const QString traffic = QRegularExpression::escape(read({kTraffic}));
    const struct
    {
        const char* what;
        QString status;
        int width;
        // A pattern for what read() returns, or a null string when the status must come back as
        // one unchanged line.
        QString shown;
    } cases[] = {
        {"one line when it fits", inUse("ann@x", "lab"), width * 2, QString()},
        {"two lines, nothing cut", inUse("ann@x", computer), width, QRegularExpression::escape(read({inUse("ann@x", computer)}))},
        {"the address cut, the computer's name whole", inUse(address, computer), width,
         QString("Inusebymaximilian.+") + ellipsis + "onWorkshopPCinthebackroombythedoor" + traffic},
        {"both names cut when that is needed", inUse(address, computer), metrics.horizontalAdvance(kTraffic) * 5 / 4,
         QString("Inuseby.*") + ellipsis + "on.*" + ellipsis + traffic},
        // Too narrow even with the names gone: the end is cut.
        {"the end cut", inUse(address, computer), metrics.horizontalAdvance("In use by"), QString("Inuseby.*") + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = deviceStatusLines(c.status, font, c.width);
        if (c.shown.isNull()) {
            EXPECT_EQ(lines, QStringList{c.status});
            continue;
        }
        ASSERT_EQ(lines.size(), 2);
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
            EXPECT_EQ(directionControlFault(line).toStdString(), "") << line.toStdString();
        }
        // The anchors make the pattern cover the whole text, so in the last case nothing, the
        // traffic included, may follow the ellipsis.
        EXPECT_TRUE(QRegularExpression("^" + c.shown + "$").match(read(lines)).hasMatch())
            << read(lines).toStdString() << " against " << c.shown.toStdString();
    }
}
