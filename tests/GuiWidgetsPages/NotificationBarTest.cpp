/*
 * Checks the notice bar of a page by showing notices on a real page widget and reading back
 * pixels, geometry, texts, focus and opened addresses. The fixture builds a page with one text
 * field. Its show() puts the bar on the page and sets the notice, and the tests then act on the
 * view it returns. That view is the same object for every notice of a page, so state left by one
 * notice can reach the next, and several tests look for just that. What fades or depends on window
 * activation is waited for; the rest is checked at once.
 */
#include "WidgetTestSupport.h"

#include "text/IsolatedText.h"
#include "PaintedTexts.h"
#include "ShownToolTip.h"

#include "controls/CVNotificationController.h"
#include "controls/CVNotificationLabel.h"
#include "controls/CVNotificationView.h"
#include "pages/CVPageController.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QPropertyAnimation>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class NotificationBar : public ::testing::Test
{
protected:
    // The field goes into the page's layout before any bar exists, so it comes first in the Tab
    // order. The 400 by 300 size is what later geometry checks count on, such as a bar 400 wide.
    void SetUp() override
    {
        controller = std::make_unique<CVPageController>(nullptr);
        // The page's own control, first to take the keyboard as on every page.
        field = new QLineEdit(controller->page());
        controller->page()->layout()->addWidget(field);
        controller->page()->resize(400, 300);
        // The pointer stays away from the page unless a test moves it there.
        QCursor::setPos(0, 0);
        controller->page()->move(200, 200);
        controller->page()->show();
    }

    // Adds the bar to the page before setting the notice, so it also brings back a bar that was
    // closed. The returned view is the controller's one bar: a pointer from an earlier call stays
    // good and shows the new notice. Leaving out the address passes an empty QUrl, which means a
    // notice without a link.
    CVNotificationView* show(CVNotificationType type, const QString& text, const QUrl& url = QUrl())
    {
        controller->addNotificationArea(controller->notification()->view());
        controller->notification()->set(type, text, url);
        return controller->notification()->notificationView();
    }

    // Delivers the event directly and synchronously, without moving the real pointer. The bar and
    // its close button can so be entered separately, and handlers have run when this returns.
    static void sendEnter(QWidget* widget)
    {
        const QPointF inside(2, 2);
        QEnterEvent enter(inside, inside, widget->mapToGlobal(inside));
        QCoreApplication::sendEvent(widget, &enter);
    }

    static void sendLeave(QWidget* widget)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }

    // The cast is unchecked: it relies on the close button carrying a QGraphicsOpacityEffect. The
    // value is the current one, so during a fade it lies between 0.0 and 1.0.
    static qreal buttonOpacity(CVNotificationView* bar)
    {
        return static_cast<QGraphicsOpacityEffect*>(bar->closeButton()->graphicsEffect())->opacity();
    }

    std::unique_ptr<CVPageController> controller;
    // Owned by the page through Qt's parent link, so it must not be deleted here.
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(NotificationBar, StylesFillTheBarAndDrawTheBorderAlongTheBottom)
{
    // Colours are written as 0xRRGGBB without alpha, which is why the checks mask pixels with
    // 0xFFFFFF: an opaque 0xFFFD7B7B read from the image becomes 0xFD7B7B.
    struct Style
    {
        CVNotificationType type;
        QRgb fill;
        QRgb border;
    };
    const Style styles[] = {
        {CVNotificationType::Red, 0xFD7B7B, 0xE36E6E},
        {CVNotificationType::Yellow, 0xFDE07B, 0xE3C96E},
        {CVNotificationType::Green, 0x9AFACC, 0x83D4AD},
        {CVNotificationType::Blue, 0xBBDDFD, 0xA7C6E3},
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(int(style.type));
        CVNotificationView* bar = show(style.type, QStringLiteral("Notice"));
        // Fatal on purpose: the pixels read below lie inside the image only if the bar has this
        // size.
        ASSERT_EQ(bar->geometry(), QRect(0, 0, 400, CVNotificationController::kHeight));
        const QImage image = bar->grab().toImage();
        EXPECT_EQ(image.pixel(1, 5) & 0xFFFFFF, style.fill);
        EXPECT_EQ(image.pixel(200, 0) & 0xFFFFFF, style.fill) << "under the text too";
        // Row 29 is the last of a bar 30 high, so this reads the border line; column 1 and column
        // 399 show that it runs from edge to edge.
        EXPECT_EQ(image.pixel(1, 29) & 0xFFFFFF, style.border);
        EXPECT_EQ(image.pixel(399, 29) & 0xFFFFFF, style.border);
        EXPECT_EQ(bar->messageTextField()->palette().color(QPalette::Window).rgb() & 0xFFFFFF, style.fill);
    }
}

TEST_F(NotificationBar, StaysPinnedAcrossTheTopOfThePage)
{
    CVNotificationView* bar = show(CVNotificationType::Blue, QStringLiteral("Notice"));
    // The notice is not set again, so the bar has to follow the page's resize by itself.
    controller->page()->resize(640, 480);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 640, 30));
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST_F(NotificationBar, ALongNoticeWrapsAndTheBarGrowsToShowAllOfIt)
{
    const QString text = QStringLiteral("The Corvanti service did not answer in time. Please check your network connection "
                                        "and try again; if it keeps happening, the logs tell why.");
    CVNotificationView* bar = show(CVNotificationType::Red, text);
    CVNotificationLabel* label = bar->messageTextField();
    // Higher than the one-line bar by more than a whole text line, so the growth can't come from
    // rounding or padding alone.
    EXPECT_GT(bar->height(), CVNotificationController::kHeight + label->fontMetrics().height());
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), 400);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line of the text is cut";
    // QRect::bottom() is top + height - 1, so a label ending on the last row of a bar 60 high has
    // bottom 59.
    EXPECT_LE(label->geometry().bottom(), bar->height() - 1);

    // Wider, it needs fewer lines; a short notice is the usual 30 points again.
    const int narrowHeight = bar->height();
    controller->page()->resize(1200, 300);
    EXPECT_LT(bar->height(), narrowHeight);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    show(CVNotificationType::Blue, QStringLiteral("Notice"));
    EXPECT_EQ(bar->height(), CVNotificationController::kHeight);
}

// A notice of nine lines shows its first lines, the last of them cut short, in a bar no higher
// than those lines need; the tooltip holds the whole notice, plain, and a screen reader hears it.
TEST_F(NotificationBar, ALongNoticeShowsAFewLinesAndTheTooltipHoldsTheWhole)
{
    QStringList lines;
    // The tags in each line let the checks below tell plain text from text read as markup.
    for (int n = 1; n <= 9; ++n)
        lines.append(QStringLiteral("Line %1 of a notice from the service, <b>plain</b> to the end").arg(n));
    const QString text = lines.join(u'\n');
    controller->page()->resize(480, 640);
    CVNotificationView* bar = show(CVNotificationType::Red, text);
    CVNotificationLabel* label = bar->messageTextField();
    const int lineSpacing = label->fontMetrics().lineSpacing();
    const QMargins margins = bar->layout()->contentsMargins();
    // Together the two bounds fix the number of lines: room for kMaxLines, with 2 pixels to spare,
    // but more than kMaxLines - 1 lines would need.
    EXPECT_LE(bar->height(), margins.top() + margins.bottom() + CVNotificationLabel::kMaxLines * lineSpacing + 2);
    EXPECT_GT(bar->height(), margins.top() + margins.bottom() + (CVNotificationLabel::kMaxLines - 1) * lineSpacing);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line shown is cut";

    // The label's text already holds its line breaks, so splitting it gives the lines as shown,
    // not those of the notice.
    const QStringList shown = label->text().split(u'\n');
    ASSERT_EQ(shown.size(), CVNotificationLabel::kMaxLines) << label->text().toStdString();
    EXPECT_EQ(shown.at(0), isolatedText(lines.at(0)));
    // U+2026 is the ellipsis. Index 2 is the last line only while kMaxLines is 3, so a change of
    // that limit needs a change here.
    EXPECT_TRUE(shown.at(2).contains(QChar(0x2026))) << "the last line shown is cut: " << shown.at(2).toStdString();
    EXPECT_EQ(directionControlFault(label->text()).toStdString(), "");
    // A line wider than the label would wrap once more and take the bar past its line limit.
    for (const QString& line : shown)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();

    const ShownToolTip tip = toolTipShownBy(label, QPoint(2, 2));
    EXPECT_EQ(tip.markup, QStringList());
    EXPECT_EQ(tip.text, isolatedLines(text));
    EXPECT_EQ(label->accessibleName(), isolatedLines(text));

    // One paragraph that wraps into many lines: broken into lines, each with its isolates closed.
    CVNotificationView* wrapped = show(CVNotificationType::Red, lines.join(u' '));
    // The wrapped view is the same bar as before, so the label taken earlier shows this text too
    // and is used for the checks that follow.
    const QStringList wrappedLines = wrapped->messageTextField()->text().split(u'\n');
    ASSERT_EQ(wrappedLines.size(), CVNotificationLabel::kMaxLines) << label->text().toStdString();
    EXPECT_TRUE(wrappedLines.at(2).contains(QChar(0x2026))) << wrappedLines.at(2).toStdString();
    EXPECT_EQ(directionControlFault(label->text()).toStdString(), "");
    // Joined with spaces the notice is a single line, so the tooltip has one pair of isolates
    // around the whole, however many lines the bar breaks it into.
    EXPECT_EQ(toolTipShownBy(label, QPoint(2, 2)).text, isolatedText(lines.join(u' ')));
    // Puts the notice of nine lines back, so that the narrower page is tried with it and not with
    // the single paragraph.
    show(CVNotificationType::Red, text);

    // Narrower, the same few lines; a short notice is one line again.
    controller->page()->resize(400, 640);
    EXPECT_LE(bar->height(), margins.top() + margins.bottom() + CVNotificationLabel::kMaxLines * lineSpacing + 2);
    EXPECT_EQ(label->text().count(u'\n'), CVNotificationLabel::kMaxLines - 1);
    show(CVNotificationType::Blue, QStringLiteral("Notice"));
    EXPECT_EQ(bar->height(), CVNotificationController::kHeight);
    EXPECT_EQ(label->text(), isolatedText("Notice"));
}

TEST_F(NotificationBar, ALinkOpensOnAClick)
{
    OpenedUrls opened;
    CVNotificationView* bar = show(CVNotificationType::Yellow, QStringLiteral("New version"),
                                   QUrl(QStringLiteral("https://example.com/download?x=1")));
    CVNotificationLabel* label = bar->messageTextField();
    // The tooltip adds the address on a line of its own, isolated apart from the notice, so the
    // reader sees where a click leads.
    EXPECT_EQ(toolTipShownBy(label, QPoint(2, 2)).text,
              isolatedText("New version") + "\nLink: " + isolatedText("https://example.com/download?x=1"));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(opened.urls(), QStringList{QStringLiteral("https://example.com/download?x=1")});
}

// The service's banner text is shown in the tooltip as it stands: nothing of it is read as
// markup, and an override in one line cannot turn the link's line around.
TEST_F(NotificationBar, TheTooltipShowsTheTextPlainWithEachLineIsolated)
{
    const QString markup = QStringLiteral("<b>New</b> <img src=/etc/passwd> <a href='https://elsewhere.example/'>here</a>");
    // U+202E forces right-to-left display, so "txt.emdaer" would be seen as "readme.txt". Without
    // isolation the override could reach past the text it belongs to.
    const QString overridden = QString::fromUtf16(u"\u202Etxt.emdaer");
    CVNotificationView* bar = show(CVNotificationType::Yellow, markup + "\n" + overridden,
                                   QUrl(QStringLiteral("https://example.com/download")));
    const ShownToolTip shown = toolTipShownBy(bar->messageTextField(), QPoint(2, 2));
    EXPECT_EQ(shown.markup, QStringList());
    EXPECT_EQ(shown.text, isolatedText(markup) + "\n" + isolatedText(overridden) + "\nLink: " + isolatedText("https://example.com/download"));
}

TEST_F(NotificationBar, TabReachesALinkWhichShowsTheFocusFrameAndEnterOrSpaceOpensIt)
{
    OpenedUrls opened;
    CVNotificationView* bar = show(CVNotificationType::Yellow, QStringLiteral("New version"),
                                   QUrl(QStringLiteral("https://example.com/download?x=1")));
    CVNotificationLabel* label = bar->messageTextField();
    // A widget reports hasFocus() only in the active window, so the page is activated first and
    // the focus waited for.
    QApplication::setActiveWindow(controller->page());
    field->setFocus();
    ASSERT_TRUE(waitUntil([this] { return field->hasFocus(); }));

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(label->hasFocus());
    const QImage shown = bar->grab().toImage();
    // The frame is looked for 3 pixels outside the label. The sample sits 1 pixel in from the
    // frame's left edge at mid-height, and is scaled because grab() gives device pixels: at a
    // ratio of 2, point (10, 15) is read at (20, 30).
    const QRect frame = label->geometry().adjusted(-3, -3, 3, 3);
    EXPECT_EQ(shown.pixelColor(QPoint(frame.left() + 1, frame.center().y()) * shown.devicePixelRatio()).rgb(),
              bar->palette().color(QPalette::Highlight).rgb())
        << "the focus frame stands around the link";

    // Grows by one address per key and is compared as a whole, so a key that opens nothing, or
    // opens the link twice, fails at that key.
    QStringList expected;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QTest::keyClick(label, key);
        expected.append(QStringLiteral("https://example.com/download?x=1"));
        EXPECT_EQ(opened.urls(), expected);
    }

    // The next notice without a link is out of Tab's way again.
    show(CVNotificationType::Green, QStringLiteral("Plain"));
    // The label held the focus from the key presses above, so the new notice must take it away as
    // well as change the policy.
    EXPECT_FALSE(label->hasFocus());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
}

TEST_F(NotificationBar, OnlyWebAddressesBecomeLinks)
{
    // Covers an empty address, schemes other than the web's, a web scheme without a host, and an
    // address without a scheme, which QUrl reads as a relative path.
    const char* const notWeb[] = {"", "ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
                                  "mailto:someone@example.com", "http:no-host", "example.com/page"};
    for (const char* address : notWeb) {
        SCOPED_TRACE(address);
        // Made anew for each address, so an opened link is counted against the address that caused
        // it.
        OpenedUrls opened;
        CVNotificationView* bar = show(CVNotificationType::Green, QStringLiteral("Plain"), QUrl(QString::fromLatin1(address)));
        CVNotificationLabel* label = bar->messageTextField();
        EXPECT_TRUE(label->url().isEmpty());
        EXPECT_EQ(toolTipShownBy(label, QPoint(2, 2)).text, isolatedText("Plain"));
        EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_TRUE(opened.urls().isEmpty());
    }
    // A link does not outlive its notice.
    show(CVNotificationType::Green, QStringLiteral("Linked"), QUrl(QStringLiteral("http://example.com")));
    CVNotificationView* bar = show(CVNotificationType::Green, QStringLiteral("Plain"));
    EXPECT_TRUE(bar->messageTextField()->url().isEmpty());
}

TEST_F(NotificationBar, CloseButtonShowsWhileThePointerIsOverTheBar)
{
    CVNotificationView* bar = show(CVNotificationType::Red, QStringLiteral("Error"));
    QToolButton* button = bar->closeButton();
    EXPECT_EQ(buttonOpacity(bar), 0.0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("close"));

    sendEnter(bar);
    // The button fades in, so the full opacity is waited for rather than expected at once.
    EXPECT_TRUE(waitUntil([&] { return buttonOpacity(bar) == 1.0; }));

    sendLeave(bar);
    EXPECT_TRUE(waitUntil([&] { return buttonOpacity(bar) == 0.0; }));

    // Put into the page again, the bar starts without its button.
    sendEnter(bar);
    ASSERT_TRUE(waitUntil([&] { return buttonOpacity(bar) == 1.0; }));
    show(CVNotificationType::Blue, QStringLiteral("Info"));
    // Checked without waiting: the button must be hidden at once, not by a fade out.
    EXPECT_EQ(buttonOpacity(bar), 0.0);
}

TEST_F(NotificationBar, TabReachesTheCloseButtonWhichShowsWithItsFocusAndSpaceCloses)
{
    CVNotificationView* bar = show(CVNotificationType::Yellow, QStringLiteral("Notice"));
    QToolButton* button = bar->closeButton();
    QApplication::setActiveWindow(controller->page());
    field->setFocus();
    ASSERT_TRUE(waitUntil([this] { return field->hasFocus(); }));

    // A notice without a link leaves its label out of the Tab order, so the next stop after the
    // field is the close button.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(bar->hasFocus()) << "the bar itself never takes the focus";
    EXPECT_TRUE(waitUntil([&] { return buttonOpacity(bar) == 1.0; }));
    // Keyboard focus alone brings up the hover image; no enter event has been sent to the button.
    EXPECT_EQ(bar->closeButtonImage(), QStringLiteral("Yelow_hover_cross"));
    const QImage shown = bar->grab().toImage();
    const QRect frame = button->geometry().adjusted(-3, -3, 3, 3);
    EXPECT_EQ(shown.pixelColor(QPoint(frame.left() + 1, frame.center().y()) * shown.devicePixelRatio()).rgb(),
              bar->palette().color(QPalette::Highlight).rgb())
        << "the focus frame stands around the button";
    // The pointer leaving the bar leaves the button shown while the keyboard is on it.
    sendEnter(bar);
    sendLeave(bar);
    // The opacity right after the leave event would still be 1.0 even if a fade out had just
    // begun, so the target of each animation is checked as well.
    for (const QPropertyAnimation* fade : bar->findChildren<QPropertyAnimation*>())
        EXPECT_EQ(fade->endValue().toReal(), 1.0) << "no fade out";
    EXPECT_EQ(buttonOpacity(bar), 1.0);

    // The field and the button are the only two stops here, so Tab wraps round to the field, and
    // Backtab below goes back to the button.
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(waitUntil([&] { return buttonOpacity(bar) == 0.0; }));
    EXPECT_EQ(bar->closeButtonImage(), QStringLiteral("Path 14"));

    // Space presses it, as a click does; the keyboard goes on to the page.
    QTest::keyClick(field, Qt::Key_Backtab);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    // Closing takes the bar off its parent without deleting it, so the pointer may still be used
    // here.
    EXPECT_EQ(bar->parentWidget(), nullptr);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(NotificationBar, CloseButtonShowsTheStylesHoverImage)
{
    const struct
    {
        CVNotificationType type;
        const char* hover;
    } cases[] = {{CVNotificationType::Red, "Red_hover_cross"},
                 {CVNotificationType::Yellow, "Yelow_hover_cross"},
                 {CVNotificationType::Green, "Green_hover_cross"},
                 {CVNotificationType::Blue, "Blue_hover_cross"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hover);
        CVNotificationView* bar = show(c.type, QStringLiteral("Notice"));
        EXPECT_EQ(bar->closeButtonImage(), QStringLiteral("Path 14"));
        // The event goes to the button and not to the bar: the hover image follows the pointer
        // over the cross itself, while the fade follows the pointer over the bar.
        sendEnter(bar->closeButton());
        EXPECT_EQ(bar->closeButtonImage(), QString::fromLatin1(c.hover));
        // The name alone would match even if no picture had been loaded for it.
        EXPECT_FALSE(bar->closeButton()->icon().isNull());
        sendLeave(bar->closeButton());
        EXPECT_EQ(bar->closeButtonImage(), QStringLiteral("Path 14"));
    }
}

TEST_F(NotificationBar, CloseButtonTakesTheBarOffThePage)
{
    CVNotificationView* bar = show(CVNotificationType::Red, QStringLiteral("Error"));
    sendEnter(bar);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(bar->parentWidget(), nullptr);
    // Searches the page's whole widget tree, so a second bar left behind would be found too.
    EXPECT_TRUE(controller->page()->findChildren<CVNotificationView*>().isEmpty());
    // The page shows its next notice in the same bar.
    controller->notifyInfo(QStringLiteral("Again"));
    // notifyInfo() places the bar by itself, without the addNotificationArea() call that show()
    // makes first.
    EXPECT_EQ(bar->parentWidget(), controller->page());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, 30));
}
