#include "pages/CVErrorPageController.h"

#include "CorvantiSite.h"
#include "text/Localizer.h"
#include "controls/CVColoredButton.h"
#include "controls/CVImages.h"
#include "controls/HyperlinkTextField.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 420;
// Kept clear on either side of the column when the window is narrow.
constexpr int kSideMargin = 20;
constexpr int kGapBelowTitle = 24;

} // namespace

void CVErrorPageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    auto* layout = static_cast<QVBoxLayout*>(page()->layout());
    layout->addSpacing(CVQueryPage::kTitleBottom + kGapBelowTitle);

    // A centred column at most kContentWidth wide and narrower with the window: its texts wrap
    // to the width they are given and take the height their lines need.
    auto* column = new QWidget(page());
    column->setObjectName(QStringLiteral("messageColumn"));
    column->setMaximumWidth(kContentWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    row->addStretch(1);
    // The column takes the width first, up to its maximum; the blanks on either side share the rest.
    row->addWidget(column, 1000);
    row->addStretch(1);
    layout->addLayout(row);

    m_messageLabel = new QLabel(column);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setWordWrap(true);
    columnLayout->addWidget(m_messageLabel);
    columnLayout->addSpacing(16);

    m_contactSupport = new HyperlinkTextField(column);
    m_contactSupport->setObjectName(QStringLiteral("contactSupport"));
    m_contactSupport->setAlignment(Qt::AlignHCenter);
    m_contactSupport->setDelegate(this, QUrl(QStringLiteral("support")),
                                  Localizer::localizedStringForKey(QStringLiteral("contact-support-button")));
    columnLayout->addWidget(m_contactSupport);
    columnLayout->addSpacing(16);

    m_upgradeButton = new CVBlueButton(column);
    m_upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    m_upgradeButton->hide();
    connect(m_upgradeButton, &QPushButton::clicked, this, [this] { upgrade(); });
    columnLayout->addWidget(m_upgradeButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void CVErrorPageController::setTitle(const QString& title, const QString& message, const QString& iconResource)
{
    CVQueryPageController::setTitle(title);
    page()->setIcon(QPixmap::fromImage(CVImages::named(iconResource)));
    m_messageLabel->setText(message);
}

void CVErrorPageController::linkClicked(QWidget*, const QUrl&)
{
    CorvantiSite::contactSupport();
}

void CVErrorPageController::linkClicked(HyperlinkTextField* field, const QUrl& url)
{
    linkClicked(static_cast<QWidget*>(field), url);
}
