/*
 * Checks the page controllers' notices, title, icon, focus order and names, and the images loaded
 * by name. Notices are judged by their parent widget: a shown bar is a child of the page, a hidden
 * one has no parent. Layout and colours are judged from widget geometry and from pixels of a
 * grabbed page, so the expected numbers depend on the sizes set in each test.
 */
#include "WidgetTestSupport.h"

#include "controls/CVImages.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationView.h"
#include "pages/CVLoginPageController.h"
#include "pages/CVQueryPageController.h"

#include <QLineEdit>
#include <QPainter>

#include <memory>

TEST(Page, InfoNoticeReplacesErrorNotice)
{
    CVPageController controller(nullptr);
    controller.notifyError(QStringLiteral("Failed"));
    controller.notifyInfo(QStringLiteral("Welcome"));
    // Searching the page's children, rather than asking the controller, would reveal an error bar
    // left behind under the new one.
    const QList<CVNotificationView*> bars = controller.page()->findChildren<CVNotificationView*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->type(), CVNotificationType::Blue);
    EXPECT_EQ(controller.notification()->text(), QStringLiteral("Welcome"));
}

TEST(Page, HideNotificationWithTextOnlyHidesThatText)
{
    CVPageController controller(nullptr);
    controller.notifyError(QStringLiteral("Failed"));
    // The bar is kept by pointer because the test goes on looking at it after it has left the
    // page.
    QWidget* bar = controller.notification()->view();
    EXPECT_FALSE(controller.hideNotificationWithText(QStringLiteral("Other")));
    EXPECT_EQ(bar->parentWidget(), controller.page());
    EXPECT_TRUE(controller.hideNotificationWithText(QStringLiteral("Failed")));
    EXPECT_EQ(bar->parentWidget(), nullptr);
    controller.hideNotificationArea();  // nothing shown: nothing to do
    EXPECT_EQ(bar->parentWidget(), nullptr);
}

TEST(Page, QueryPageTitleSitsCentredAbove275)
{
    CVQueryPageController controller(nullptr);
    CVQueryPage* page = controller.page();
    page->resize(600, 500);
    page->show();
    EXPECT_EQ(controller.title(), QStringLiteral("<>"));
    controller.setTitle(QStringLiteral("The Corvanti service cannot be reached"));
    QLabel* label = page->titleLabel();
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge: a
    // label at y 250 with height 25 has bottom 274 and ends at 275.
    EXPECT_EQ(label->geometry().bottom() + 1, CVQueryPage::kTitleBottom);
    // QRect::center() rounds down: a label 100 wide at x 250 spans 250 to 349 and has centre 299,
    // hence the added one. The tolerance of 1 covers odd widths.
    EXPECT_LE(std::abs(label->geometry().center().x() + 1 - 300), 1);
    EXPECT_GE(label->width(), label->sizeHint().width());
    // A second width shows that the title is placed again on each resize and not just once.
    page->resize(800, 500);
    EXPECT_LE(std::abs(label->geometry().center().x() + 1 - 400), 1);

    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->font().pixelSize(), 18);
    // The label is disabled, so the Disabled colour group is the one that is painted; the mask
    // drops the alpha byte.
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText).rgb() & 0xFFFFFF, 0x353535u);
    EXPECT_EQ(page->grab().toImage().pixel(5, 400) & 0xFFFFFF, 0xDDDDDDu);
    // Adding the title again must keep the existing label instead of stacking a second one.
    page->addTitle();
    EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("titleLabel")).size(), 1);
}

TEST(Page, IconIsDrawnCentred70BelowTheTop)
{
    CVPage page;
    page.resize(200, 200);
    page.setBackgroundColor(QColor(Qt::white));
    QPixmap icon(20, 10);
    icon.fill(Qt::red);
    page.setIcon(icon);
    const QImage image = page.grab().toImage();
    const QRgb red = QColor(Qt::red).rgb();
    // The 20 by 10 icon on a page 200 wide starts at (200 - 20) / 2 = 90, so it covers columns 90
    // to 109 and rows 70 to 79. These two pixels are its opposite corners.
    EXPECT_EQ(image.pixel(90, 70), red);
    EXPECT_EQ(image.pixel(109, 79), red);
    // The next three pixels lie just outside the left, top and right edges, which catches a shift
    // by a single pixel.
    EXPECT_NE(image.pixel(89, 70), red);
    EXPECT_NE(image.pixel(90, 69), red);
    EXPECT_NE(image.pixel(110, 79), red);
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::white).rgb());
}

TEST(Page, CancelHidesTheNoticeAndFocusMovesToTheNextField)
{
    CVQueryPageController controller(nullptr);
    controller.notifyError(QStringLiteral("Failed"));
    controller.cancel();
    EXPECT_EQ(controller.notification()->view()->parentWidget(), nullptr);

    QWidget* page = controller.page();
    auto* first = new QLineEdit(page);
    auto* disabled = new QLineEdit(page);
    auto* third = new QLineEdit(page);
    disabled->setEnabled(false);
    page->show();
    controller.focusNextView(first);
    // The disabled field is passed over. The page's own focusWidget() is asked because it does not
    // need the window to be active.
    EXPECT_EQ(page->focusWidget(), third);
}

TEST(Page, PageNameDropsPrefixAndSuffix)
{
    CVLoginPageController login(nullptr);
    EXPECT_EQ(login.pageName(), QStringLiteral("LoginPage"));
}

TEST(Images, NamedImagesComeFromTheResourceFolder)
{
    for (const char* name : {"Path 14", "Red_hover_cross", "Yelow_hover_cross", "Green_hover_cross", "Blue_hover_cross"}) {
        SCOPED_TRACE(name);
        const QImage image = CVImages::named(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull());
        // The size is taken in device-independent units, so a 28 by 28 pixel image with a pixel
        // ratio of 2 would pass as well.
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(14, 14));
    }
    EXPECT_TRUE(CVImages::named(QStringLiteral("no such image")).isNull());
}
