#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

// The view of a page: filled with its background colour when it has one, with its icon (when
// set) at the icon's own size, centred, its top 70 points below the page's top.
class CVPage : public QWidget
{
    Q_OBJECT
public:
    explicit CVPage(QWidget* parent = nullptr);

    QPixmap icon() const { return m_icon; }
    void setIcon(const QPixmap& icon);

    virtual std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QColor>& color);

    static constexpr int kIconTop = 70;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_icon;
    std::optional<QColor> m_backgroundColor;
};
