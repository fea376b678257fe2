#include "controls/HyperlinkTextField.h"
#include "controls/HyperlinkTextFieldDelegate.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QUrl kTerms(QStringLiteral("https://example.test/terms"));
const QUrl kPrivacy(QStringLiteral("https://example.test/privacy"));

struct Click
{
    HyperlinkTextField* field;
    QUrl url;
};

class RecordingDelegate : public QObject, public HyperlinkTextFieldDelegate
{
public:
    void linkClicked(HyperlinkTextField* field, const QUrl& url) override { clicks.push_back({field, url}); }
    std::vector<Click> clicks;
};

class HyperlinkTextFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "Read the terms or the privacy note": "terms" is 9..13, "privacy" 22..28.
        field.setLinkDelegate(&delegate);
        field.setAttributedText(QStringLiteral("Read the terms or the privacy note"), {{9, 5, kTerms}, {22, 7, kPrivacy}});
        field.resize(field.sizeHint() + QSize(40, 10));
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    }

    QRectF RectOf(const QUrl& url) const
    {
        for (const auto& entry : field.hyperlinkInfos()) {
            if (entry.range.url == url)
                return entry.rect;
        }
        return QRectF();
    }

    QPoint InPlainText() const
    {
        // The middle of "Read".
        const QRectF terms = RectOf(kTerms);
        return QPoint(int(terms.left() / 4), int(terms.center().y()));
    }

    bool ShowsPointingHand() const
    {
        return field.testAttribute(Qt::WA_SetCursor) && field.cursor().shape() == Qt::PointingHandCursor;
    }

    RecordingDelegate delegate;
    HyperlinkTextField field;
};

TEST_F(HyperlinkTextFieldTest, ClickOnALinkCallsTheDelegateWithItsUrl)
{
    for (const QUrl& url : {kTerms, kPrivacy, kTerms}) {
        SCOPED_TRACE(url.toString().toStdString());
        delegate.clicks.clear();
        ASSERT_FALSE(RectOf(url).isEmpty());
        QTest::mouseClick(&field, Qt::LeftButton, {}, RectOf(url).center().toPoint());
        ASSERT_EQ(delegate.clicks.size(), 1u);
        EXPECT_EQ(delegate.clicks[0].field, &field);
        EXPECT_EQ(delegate.clicks[0].url, url);
    }
}

TEST_F(HyperlinkTextFieldTest, ClickOffTheLinksCallsNothing)
{
    const QRectF privacy = RectOf(kPrivacy);
    const QPoint misses[] = {
        InPlainText(),
        QPoint(field.width() - 2, field.height() - 2), // beyond the text
        QPoint(int(privacy.right()) + 3, int(privacy.center().y())), // the space after "privacy"
    };
    for (const QPoint& point : misses) {
        SCOPED_TRACE(point.x());
        QTest::mouseClick(&field, Qt::LeftButton, {}, point);
    }
    QTest::mouseClick(&field, Qt::RightButton, {}, privacy.center().toPoint());
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(HyperlinkTextFieldTest, PointingHandOnlyOverALink)
{
    QTest::mouseMove(&field, RectOf(kTerms).center().toPoint());
    EXPECT_TRUE(ShowsPointingHand());
    QTest::mouseMove(&field, InPlainText());
    EXPECT_FALSE(ShowsPointingHand());
    QTest::mouseMove(&field, RectOf(kPrivacy).center().toPoint());
    EXPECT_TRUE(ShowsPointingHand());
    QTest::mouseMove(&field, QPoint(field.width() - 2, field.height() - 2));
    EXPECT_FALSE(ShowsPointingHand());
}

TEST_F(HyperlinkTextFieldTest, WrappedLinkHasARectPerLineAndOneCallPerClick)
{
    field.setDelegate(&delegate, kTerms, QStringLiteral("contact our support team"));
    field.resize(field.sizeHint().width() / 2, 200);
    const auto entries = field.hyperlinkInfos();
    ASSERT_GE(entries.size(), 2);
    EXPECT_LT(entries[0].rect.bottom(), entries[1].rect.bottom());
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.range, (HyperlinkRange{0, 24, kTerms}));
        delegate.clicks.clear();
        QTest::mouseClick(&field, Qt::LeftButton, {}, entry.rect.center().toPoint());
        EXPECT_EQ(delegate.clicks.size(), 1u);
    }
}

TEST_F(HyperlinkTextFieldTest, SetDelegateLinksOnlyTheGivenRange)
{
    field.setDelegate(&delegate, kPrivacy, QStringLiteral("See the privacy note"), 8, 7);
    EXPECT_EQ(field.text(), QStringLiteral("See the privacy note"));
    EXPECT_EQ(field.links(), (QList<HyperlinkRange>{{8, 7, kPrivacy}}));
    QTest::mouseClick(&field, Qt::LeftButton, {}, RectOf(kPrivacy).center().toPoint());
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0].url, kPrivacy);
}

TEST_F(HyperlinkTextFieldTest, GoneDelegateIsNotCalled)
{
    auto gone = std::make_unique<RecordingDelegate>();
    field.setLinkDelegate(gone.get());
    gone.reset();
    EXPECT_EQ(field.linkDelegate(), nullptr);
    QTest::mouseClick(&field, Qt::LeftButton, {}, RectOf(kTerms).center().toPoint());
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(HyperlinkTextFieldTest, TextIsNeitherEditableNorFocusable)
{
    EXPECT_EQ(field.focusPolicy(), Qt::NoFocus);
    QTest::keyClicks(&field, QStringLiteral("xyz"));
    EXPECT_EQ(field.text(), QStringLiteral("Read the terms or the privacy note"));
}

} // namespace
