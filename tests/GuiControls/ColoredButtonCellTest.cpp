/*
 * Checks the text colours, font size and picture names of the button cells against a table with
 * one row per cell class. Each cell is held through a pointer to CVColoredButtonCell, so the calls
 * go through the shared interface, and the base class itself is the last row, with an empty prefix
 * and zeros.
 */
#include "controls/CVColoredButtonCell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Scheme
{
    std::shared_ptr<CVColoredButtonCell> cell;
    const char* prefix;
    quint32 text;
    quint32 disabledText;
    int fontSize;
};

TEST(ColoredButtonCell, SchemesAndImageNamePerState)
{
    const Scheme schemes[] = {
        {std::make_shared<CVBlueButtonCell>(), "l_button", 0xFFFFFF, 0xDCDCDC, 13},
        {std::make_shared<CVGrayButtonCell>(), "c_button", 0x353535, 0xACACAC, 13},
        {std::make_shared<CVDeviceButtonCell>(), "d_button", 0x353535, 0xACACAC, 12},
        {std::make_shared<CVColoredButtonCell>(), "", 0, 0, 0},
    };
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.prefix);
        const QString prefix = QString::fromLatin1(scheme.prefix);
        EXPECT_EQ(scheme.cell->imagePrefix(), prefix);
        EXPECT_EQ(scheme.cell->textColorInt(), scheme.text);
        EXPECT_EQ(scheme.cell->disabledTextColorInt(), scheme.disabledText);
        EXPECT_EQ(scheme.cell->textFontSize(), scheme.fontSize);
        // Highlighted wins over disabled.
        EXPECT_EQ(scheme.cell->imageName(false, true), prefix);
        // The first argument is highlighted, the second enabled: for "l_button" both (true, true)
        // and (true, false) give "l_button_press", and only (false, false) gives
        // "l_button_disabled".
        EXPECT_EQ(scheme.cell->imageName(true, true), prefix + QStringLiteral("_press"));
        EXPECT_EQ(scheme.cell->imageName(true, false), prefix + QStringLiteral("_press"));
        EXPECT_EQ(scheme.cell->imageName(false, false), prefix + QStringLiteral("_disabled"));
    }
}

} // namespace
