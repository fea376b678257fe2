#pragma once

#include "controls/CVProgressIndicator.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

// The rotating progress picture: a quarter turn every 0.25 s while animating and on screen,
// hidden while not animating.
class CVProgress : public CVProgressIndicator
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;

    explicit CVProgress(QWidget* parent = nullptr);

    // Starts the timer unless it runs already, and shows the view.
    void start() override;
    // Ends the timer and hides the view.
    void stop() override;
    bool isAnimating() const { return !m_timer.isNull(); }

    // One quarter turn further (the timer's tick).
    void rotate();
    int angle() const { return m_angle; }

    void setProgressImage(const QImage& image);
    const QImage& progressImage() const { return m_progressImage; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage m_progressImage;
    QPointer<QTimer> m_timer;
    int m_angle = 0;
};
