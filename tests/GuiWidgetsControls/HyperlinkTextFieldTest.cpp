/*
 * These tests drive a text field with clickable links through real mouse and key events and check
 * what reaches its delegate. The fixture shows a field with two links, and its helpers turn the
 * field's own link rectangles into points to click or hover. A recording delegate keeps each call,
 * so a test clears the list, acts, then counts. The last test builds its own window, because
 * moving the focus by Tab needs a second widget to start from.
 */
#include "controls/HyperlinkTextField.h"
#include "controls/HyperlinkTextFieldDelegate.h"

#include <QLineEdit>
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

// Keeps the calls in the order they came, so a test can check both how many there were and which
// field and link each named.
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
        // The spare 40 by 10 pixels leave room beyond the text, where the tests click and hover to
        // miss both links.
        field.resize(field.sizeHint() + QSize(40, 10));
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    }

    // Gives the first rectangle with this address, so for a wrapped link only one line's part. An
    // address that is not in the field gives a null rectangle, whose centre is (0, 0).
    QRectF RectOf(const QUrl& url) const
    {
        for (const auto& entry : field.hyperlinkInfos()) {
            if (entry.range.url == url)
                return entry.rect;
        }
        return QRectF();
    }

    // "terms" starts after nine characters, so a quarter of its left edge lies a little over two
    // characters in.
    QPoint InPlainText() const
    {
        // The middle of "Read".
        const QRectF terms = RectOf(kTerms);
        return QPoint(int(terms.left() / 4), int(terms.center().y()));
    }

    bool ShowsPointingHand() const
    {
        // The attribute is set only while the widget has a cursor of its own; without that check
        // an inherited shape could pass for the link's.
        return field.testAttribute(Qt::WA_SetCursor) && field.cursor().shape() == Qt::PointingHandCursor;
    }

    // Declared before the field, so destroyed after it: the field never outlives the delegate it
    // points to.
    RecordingDelegate delegate;
    HyperlinkTextField field;
};

TEST_F(HyperlinkTextFieldTest, ClickOnALinkCallsTheDelegateWithItsUrl)
{
    // The first link comes round again at the end, to show that a click on the other one leaves
    // nothing behind.
    for (const QUrl& url : {kTerms, kPrivacy, kTerms}) {
        SCOPED_TRACE(url.toString().toStdString());
        delegate.clicks.clear();
        // Without this, a missing link would turn into a click at the field's corner and a
        // misleading failure below.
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
    // The right button is pressed on a link, so here the button alone is the reason for no call.
    QTest::mouseClick(&field, Qt::RightButton, {}, privacy.center().toPoint());
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(HyperlinkTextFieldTest, PointingHandOnlyOverALink)
{
    // Link, text, link, empty corner: the hand has to appear and go away twice, once for each way
    // of leaving a link.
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
    // No range is given, so the whole text becomes the link.
    field.setDelegate(&delegate, kTerms, QStringLiteral("contact our support team"));
    // Half the width of the one-line text forces a break into two lines or more; the height of 200
    // leaves room for them.
    field.resize(field.sizeHint().width() / 2, 200);
    const auto entries = field.hyperlinkInfos();
    ASSERT_GE(entries.size(), 2);
    EXPECT_LT(entries[0].rect.bottom(), entries[1].rect.bottom());
    for (const auto& entry : entries) {
        // Each line's entry carries the range of the whole link, all 24 characters, and not just
        // the part on that line; only the rectangles differ.
        EXPECT_EQ(entry.range, (HyperlinkRange{0, 24, kTerms}));
        delegate.clicks.clear();
        QTest::mouseClick(&field, Qt::LeftButton, {}, entry.rect.center().toPoint());
        EXPECT_EQ(delegate.clicks.size(), 1u);
    }
}

TEST_F(HyperlinkTextFieldTest, SetDelegateLinksOnlyTheGivenRange)
{
    // "See the " takes positions 0 to 7, so start 8 and length 7 cover exactly "privacy". The call
    // also replaces the text and both links from the set-up.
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
    // This takes the fixture's delegate out, so the empty list at the end also shows that the
    // field does not fall back to it.
    field.setLinkDelegate(gone.get());
    gone.reset();
    EXPECT_EQ(field.linkDelegate(), nullptr);
    QTest::mouseClick(&field, Qt::LeftButton, {}, RectOf(kTerms).center().toPoint());
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(HyperlinkTextFieldTest, TextIsNotEditableAndOnlyAFieldWithLinksTakesTheFocus)
{
    EXPECT_EQ(field.focusPolicy(), Qt::TabFocus);
    QTest::keyClicks(&field, QStringLiteral("xyz"));
    EXPECT_EQ(field.text(), QStringLiteral("Read the terms or the privacy note"));
    // Setting plain text drops the links, and with them the field's place in the Tab order.
    field.setText(QStringLiteral("Plain"));
    EXPECT_EQ(field.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(field.accessibleName(), QStringLiteral("Plain"));
}

TEST(HyperlinkTextFieldKeys, TabReachesTheLinkItsFocusShowsAndEnterOrSpaceOpensIt)
{
    RecordingDelegate delegate;
    QWidget window;
    // Created before the field, so it precedes it in the Tab order; one Tab then leads to the
    // link.
    auto* before = new QLineEdit(&window);
    auto* field = new HyperlinkTextField(&window);
    // Start 16 and length 10 cover "Create one", the end of the 26 characters.
    field->setDelegate(&delegate, kTerms, QStringLiteral("No account yet? Create one"), 16, 10);
    field->setGeometry(0, 40, field->sizeHint().width() + 20, field->sizeHint().height() + 8);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("No account yet? Create one"));
    before->setFocus();
    // Taken while the line edit has the focus, as the picture to compare with.
    const QImage unfocused = field->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    const QImage focused = field->grab().toImage();
    const QColor highlight = field->palette().color(QPalette::Highlight);
    // A pixel counts only if it changed and now has the highlight colour, so neither highlight
    // pixels that were there before nor other changes add to the frame.
    int framePixels = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            framePixels += focused.pixelColor(x, y) != unfocused.pixelColor(x, y) && focused.pixelColor(x, y) == highlight;
    EXPECT_GT(framePixels, 20) << "a frame in the highlight colour marks the focused link";

    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_EQ(delegate.clicks.size(), 2u);
    EXPECT_EQ(delegate.clicks[0].url, kTerms);
    EXPECT_EQ(delegate.clicks[1].field, field);
}

} // namespace
