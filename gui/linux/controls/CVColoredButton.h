#pragma once

#include "controls/CVColoredButtonCell.h"

#include <QPushButton>

#include <memory>

// A push button drawn entirely by its cell's scheme.
class CVColoredButton : public QPushButton
{
    Q_OBJECT
public:
    CVColoredButton(std::unique_ptr<CVColoredButtonCell> cell, QWidget* parent = nullptr);

    const CVColoredButtonCell& cell() const { return *m_cell; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CVColoredButtonCell> m_cell;
};

// The three schemes as widgets of their own, so that interface files can name them.
class CVBlueButton : public CVColoredButton
{
    Q_OBJECT
public:
    explicit CVBlueButton(QWidget* parent = nullptr) : CVColoredButton(std::make_unique<CVBlueButtonCell>(), parent) {}
};

class CVGrayButton : public CVColoredButton
{
    Q_OBJECT
public:
    explicit CVGrayButton(QWidget* parent = nullptr) : CVColoredButton(std::make_unique<CVGrayButtonCell>(), parent) {}
};

class CVDeviceButton : public CVColoredButton
{
    Q_OBJECT
public:
    explicit CVDeviceButton(QWidget* parent = nullptr) : CVColoredButton(std::make_unique<CVDeviceButtonCell>(), parent) {}
};
