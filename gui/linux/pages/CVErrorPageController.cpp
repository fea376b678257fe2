#include "pages/CVErrorPageController.h"

#include "CorvantiSite.h"
#include "Localizer.h"
#include "controls/CVColoredButton.h"
#include "controls/CVImages.h"
#include "controls/HyperlinkTextField.h"

#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 420;
constexpr int kGapBelowTitle = 24;

} // namespace

void CVErrorPageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    auto* layout = static_cast<QVBoxLayout*>(page()->layout());
    layout->addSpacing(CVQueryPage::kTitleBottom + kGapBelowTitle);

    m_messageLabel = new QLabel(page());
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFixedWidth(kContentWidth);
    layout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_contactSupport = new HyperlinkTextField(page());
    m_contactSupport->setObjectName(QStringLiteral("contactSupport"));
    m_contactSupport->setAlignment(Qt::AlignHCenter);
    m_contactSupport->setFixedWidth(kContentWidth);
    m_contactSupport->setDelegate(this, QUrl(QStringLiteral("support")),
                                  Localizer::localizedStringForKey(QStringLiteral("contact-support-button")));
    layout->addWidget(m_contactSupport, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_upgradeButton = new CVBlueButton(page());
    m_upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    m_upgradeButton->hide();
    connect(m_upgradeButton, &QPushButton::clicked, this, [this] { upgrade(); });
    layout->addWidget(m_upgradeButton, 0, Qt::AlignHCenter);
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
