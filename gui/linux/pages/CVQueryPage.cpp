#include "pages/CVQueryPage.h"

#include "controls/CVAutoLayout.h"

#include <QLabel>

std::optional<QColor> CVQueryPage::backgroundColor() const
{
    return QColor(QRgb(0xDDDDDD));
}

void CVQueryPage::addTitle()
{
    if (m_titleLabel)
        return;
    auto* label = new QLabel(QStringLiteral("<>"), this);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    // The title keeps its colour although the label is disabled (it takes no input).
    QPalette palette = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, QColor(QRgb(0x353535)));
    label->setPalette(palette);
    // Sizes in points are logical pixels here, as on the pages' other measures.
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    label->adjustSize();
    label->show();
    m_titleLabel = label;
    CVAutoLayout::constrainEqualToSuperviews(label, CVLayoutAttribute::CenterX, CVLayoutAttribute::CenterX);
    CVAutoLayout::constrainEqualToSuperviews(label, CVLayoutAttribute::Bottom, CVLayoutAttribute::Top, kTitleBottom);
}

QString CVQueryPage::title() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

void CVQueryPage::setTitle(const QString& title)
{
    if (!m_titleLabel)
        return;
    m_titleLabel->setText(title);
    m_titleLabel->adjustSize();
}
