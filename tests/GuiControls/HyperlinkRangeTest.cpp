/*
 * Checks the half-open character range of a link, the lookup of links at an index and the trimming
 * of ranges to a text length. Each test calls one function on literal data, with two sample
 * addresses to tell the links apart.
 */
#include "controls/HyperlinkRange.h"

#include <gtest/gtest.h>

namespace {

const QUrl kTerms(QStringLiteral("https://example.test/terms"));
const QUrl kPrivacy(QStringLiteral("https://example.test/privacy"));

TEST(HyperlinkRange, ContainsFromLocationUpToButNotIncludingTheEnd)
{
    const HyperlinkRange range{4, 3, kTerms};
    const std::pair<int, bool> cases[] = {{3, false}, {4, true}, {6, true}, {7, false}, {-1, false}};
    for (const auto& [index, inside] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(range.contains(index), inside);
    }
    // A length of 0 covers nothing, not even its own location.
    EXPECT_FALSE((HyperlinkRange{4, 0, kTerms}.contains(4)));
}

TEST(HyperlinkRange, UrlsAtIndexListsEveryLinkOverTheCharacter)
{
    const QList<HyperlinkRange> links = {{0, 5, kTerms}, {10, 5, kPrivacy}, {12, 1, kTerms}};
    EXPECT_EQ(urlsAtIndex(links, 0), QList<QUrl>{kTerms});
    EXPECT_EQ(urlsAtIndex(links, 7), QList<QUrl>{});
    // Index 12 lies in both 10 to 14 and 12 to 12, so two links come back, in list order.
    EXPECT_EQ(urlsAtIndex(links, 12), (QList<QUrl>{kPrivacy, kTerms}));
    EXPECT_EQ(urlsAtIndex(links, 15), QList<QUrl>{});
    EXPECT_EQ(urlsAtIndex({}, 0), QList<QUrl>{});
}

TEST(HyperlinkRange, RangesAreCutToTheText)
{
    struct Case
    {
        HyperlinkRange given;
        QList<HyperlinkRange> kept;
    };
    // The text is 10 long: 8 + 5 is cut at 10, which leaves 2, and -3 + 5 ends at 2, which leaves
    // 0 and 1. In the last row location plus length exceeds a 32-bit int, and the range must still
    // be dropped.
    const Case cases[] = {
        {{2, 3, kTerms}, {{2, 3, kTerms}}},
        {{8, 5, kTerms}, {{8, 2, kTerms}}},
        {{-3, 5, kTerms}, {{0, 2, kTerms}}},
        {{10, 1, kTerms}, {}},
        {{4, 0, kTerms}, {}},
        {{4, -2, kTerms}, {}},
        {{2147483000, 2147483000, kTerms}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.location);
        EXPECT_EQ(clampedToText({c.given}, 10), c.kept);
    }
}

} // namespace
