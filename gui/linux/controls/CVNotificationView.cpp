#include "controls/CVNotificationView.h"

#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/PlainToolTip.h"
#include "controls/CVAutoLayout.h"
#include "controls/CVImages.h"
#include "controls/CVNotificationLabel.h"
#include "controls/FocusFrame.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kFadeMs = 150;
// The keyboard's frame stands this far around the close button's picture.
constexpr int kFocusFrameMargin = 3;

bool IsWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

CVNotificationView::CVNotificationView(QWidget* parent)
    : QWidget(parent)
    , m_messageTextField(new CVNotificationLabel(this))
    , m_closeButton(new QToolButton(this))
    , m_buttonOpacity(new QGraphicsOpacityEffect(m_closeButton))
{
    setObjectName(QStringLiteral("notificationView"));
    // The bar never takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);

    m_messageTextField->setObjectName(QStringLiteral("messageTextField"));
    m_messageTextField->setAutoFillBackground(true);
    // A long notice wraps and the bar grows, up to the label's most lines; the tooltip holds the rest.
    QSizePolicy textPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    m_messageTextField->setSizePolicy(textPolicy);
    m_messageTextField->installEventFilter(this);
    QSizePolicy barPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barPolicy.setHeightForWidth(true);
    setSizePolicy(barPolicy);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoRaise(true);
    // Tab reaches it, as it does the other buttons, and shows it while it has the focus; a
    // click takes the bar away anyway.
    m_closeButton->setFocusPolicy(Qt::TabFocus);
    m_closeButton->setToolTip(QStringLiteral("close"));
    m_closeButton->setAccessibleName(Localizer::localizedStringForKey(QStringLiteral("close")));
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_closeButton->setGraphicsEffect(m_buttonOpacity);
    m_closeButton->installEventFilter(this);
    setCloseButtonImage(CVNotificationStyle::closeImage());
    connect(m_closeButton, &QToolButton::clicked, this, &CVNotificationView::closeBar);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 5);
    layout->setSpacing(8);
    layout->addWidget(m_messageTextField, 1);
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    hideButtonNow();
}

void CVNotificationView::set(CVNotificationType type, const QString& text, const QUrl& url)
{
    m_type = type;
    const QUrl link = IsWebLink(url) ? url : QUrl();
    m_text = text;
    // Banners are the service's words: plain, and isolated line by line, so that an override in
    // them turns nothing around and none of their lines turns the next (or the link's) around.
    const QString shown = isolatedLines(text);
    m_messageTextField->setNotice(shown);
    m_messageTextField->setUrl(link);
    QString tip = shown;
    if (!link.isEmpty())
        tip += QStringLiteral("\nLink: ") + isolatedText(QString::fromUtf8(link.toEncoded()));
    m_messageTextField->setToolTip(plainToolTip(tip));
    QPalette palette = m_messageTextField->palette();
    palette.setColor(QPalette::Window, CVNotificationStyle::forType(type).fill);
    m_messageTextField->setPalette(palette);
    updateGeometry();
    fitHeightToText();
    update();
}

int CVNotificationView::heightForWidth(int width) const
{
    return std::max(minimumHeight(), QWidget::heightForWidth(width));
}

QSize CVNotificationView::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return QSize(hint.width(), heightForWidth(hint.width()));
}

void CVNotificationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        fitHeightToText();
}

void CVNotificationView::fitHeightToText()
{
    // In a layout the layout asks heightForWidth; pinned by constraints the bar sizes itself.
    const QWidget* parent = parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(this) >= 0)
        return;
    const int wanted = heightForWidth(width());
    if (height() != wanted)
        resize(width(), wanted);
}

void CVNotificationView::paintEvent(QPaintEvent*)
{
    const CVNotificationStyle style = CVNotificationStyle::forType(m_type);
    QPainter painter(this);
    painter.fillRect(rect(), style.fill);
    // The border runs along the bottom edge: the last row of pixels.
    painter.setPen(QPen(style.border, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    // Around the button or the linked text, whose own bounds leave it no room.
    for (const QWidget* control : {static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_messageTextField)}) {
        if (control->hasFocus())
            drawFocusFrame(painter, QRectF(control->geometry()).adjusted(-kFocusFrameMargin, -kFocusFrameMargin,
                                                                         kFocusFrameMargin, kFocusFrameMargin),
                           palette());
    }
}

void CVNotificationView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    showButton(true);
}

void CVNotificationView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_closeButton->hasFocus())
        showButton(false);
}

void CVNotificationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Put into a page, the bar starts without its close button.
    if (event->type() == QEvent::ParentChange)
        hideButtonNow();
}

bool CVNotificationView::event(QEvent* event)
{
    // Never the keyboard focus, whatever asks for it.
    if (event->type() == QEvent::FocusIn)
        return true;
    return QWidget::event(event);
}

bool CVNotificationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_messageTextField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == m_closeButton) {
        // The keyboard on the button shows it as the pointer over it does.
        switch (event->type()) {
        case QEvent::Enter:
            setCloseButtonImage(CVNotificationStyle::forType(m_type).hoverImage);
            break;
        case QEvent::Leave:
            if (!m_closeButton->hasFocus())
                setCloseButtonImage(CVNotificationStyle::closeImage());
            break;
        case QEvent::FocusIn:
            setCloseButtonImage(CVNotificationStyle::forType(m_type).hoverImage);
            showButton(true);
            update();
            break;
        case QEvent::FocusOut:
            if (!m_closeButton->underMouse())
                setCloseButtonImage(CVNotificationStyle::closeImage());
            if (!underMouse())
                showButton(false);
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVNotificationView::showButton(bool show)
{
    if (m_buttonFade)
        m_buttonFade->stop();
    auto* fade = new QPropertyAnimation(m_buttonOpacity, "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setEndValue(show ? 1.0 : 0.0);
    m_buttonFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CVNotificationView::hideButtonNow()
{
    if (m_buttonFade)
        m_buttonFade->stop();
    // Transparent, not hidden: a hidden button is out of Tab's reach.
    m_buttonOpacity->setOpacity(0);
}

void CVNotificationView::closeBar()
{
    CVAutoLayout::removeFromSuperview(this);
}

void CVNotificationView::setCloseButtonImage(const QString& name)
{
    m_closeButtonImage = name;
    const QPixmap image = QPixmap::fromImage(CVImages::named(name));
    m_closeButton->setIcon(QIcon(image));
    if (!image.isNull())
        m_closeButton->setIconSize(image.deviceIndependentSize().toSize());
}
