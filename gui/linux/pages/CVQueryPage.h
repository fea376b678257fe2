#pragma once

#include "pages/CVPage.h"

#include <QPointer>

#include <QLabel>

// A page on light grey that asks or tells one thing under a centred title.
class CVQueryPage : public CVPage
{
    Q_OBJECT
public:
    using CVPage::CVPage;

    std::optional<QColor> backgroundColor() const override;

    // Adds the title label once: centred, its bottom 275 points below the page's top.
    void addTitle();
    QLabel* titleLabel() const { return m_titleLabel; }
    QString title() const;
    void setTitle(const QString& title);

    static constexpr int kTitleBottom = 275;

private:
    QPointer<QLabel> m_titleLabel;
};
