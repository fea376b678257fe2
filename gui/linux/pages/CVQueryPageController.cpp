#include "pages/CVQueryPageController.h"

#include <QBoxLayout>

void CVQueryPageController::viewDidLoad()
{
    CVPageController::viewDidLoad();
    QWidget* page = view();
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xDD, 0xDD, 0xDD));
    page->setPalette(palette);

    m_titleLabel = new QLabel(page);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setText(QStringLiteral("<>"));
    QFont font = m_titleLabel->font();
    font.setPointSize(18);
    m_titleLabel->setFont(font);
    m_titleLabel->setStyleSheet(QStringLiteral("color: #353535;"));
    auto* layout = static_cast<QBoxLayout*>(page->layout());
    layout->addSpacing(240);
    layout->addWidget(m_titleLabel);
    layout->addStretch(1);
}

QString CVQueryPageController::title() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

void CVQueryPageController::setTitle(const QString& title)
{
    view();
    m_titleLabel->setText(title);
    m_titleLabel->adjustSize();
}
