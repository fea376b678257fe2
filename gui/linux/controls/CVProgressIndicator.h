#pragma once

#include <QWidget>

// A view that shows that something is going on: start makes it visible and animates it,
// stop ends the animation and hides it. The operation pages run their indicator through this.
class CVProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void start() = 0;
    virtual void stop() = 0;
};
