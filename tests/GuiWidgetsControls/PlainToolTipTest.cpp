// Tooltips of text from elsewhere, shown by Qt's own tooltip: exactly the text, nothing of it
// read as markup.

#include "text/PlainToolTip.h"
#include "ShownToolTip.h"

#include <gtest/gtest.h>

TEST(PlainToolTip, ShowsTheTextAsItStandsWithItsLines)
{
    const char* const texts[] = {
        "<b>bold</b> and <i>italic</i>",
        // Pictures from local paths, as a hostile text names them.
        "<img src=/etc/passwd> <img src='/etc/hostname'>",
        "<a href='https://example.com/'>a link</a>",
        "<table><tr><td>cell</td></tr></table>",
        "<qt>marked as rich</qt>",
        "&lt;b&gt; and &amp; stay entities",
        "first line\nsecond line\n\nafter an empty line",
        "  runs   of blanks  ",
        "plain words",
    };
    for (const char* each : texts) {
        SCOPED_TRACE(each);
        const QString text = QString::fromUtf8(each);
        const ShownToolTip shown = toolTipShowing(plainToolTip(text));
        EXPECT_EQ(shown.text, text);
        EXPECT_EQ(shown.markup, QStringList());
    }
    EXPECT_EQ(plainToolTip(QString()), QString()) << "no text, no tooltip";
}
