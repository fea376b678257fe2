/*
 * Pins down how the colour helpers turn integers, components, grey levels and hex text into QColor
 * values. Each test passes its results to ExpectOpaqueRgb, which also demands an RGB spec and full
 * alpha.
 */
#include "controls/CVColors.h"

#include <gtest/gtest.h>

namespace {

struct RgbCase
{
    quint32 value;
    int red, green, blue;
};

void ExpectOpaqueRgb(const QColor& color, int red, int green, int blue)
{
    EXPECT_EQ(color.spec(), QColor::Rgb);
    EXPECT_EQ(color.red(), red);
    EXPECT_EQ(color.green(), green);
    EXPECT_EQ(color.blue(), blue);
    EXPECT_EQ(color.alpha(), 255);
}

TEST(Colors, IntegerIsRedGreenBlueBytes)
{
    const RgbCase cases[] = {
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 255, 255, 255},
        {0xFD7B7B, 253, 123, 123},
        {0xE36E6E, 227, 110, 110},
        {0x123456, 0x12, 0x34, 0x56},
        {0xFF0000FF, 0, 0, 255}, // bits above the colour are not an opacity
    };
    for (const RgbCase& c : cases) {
        SCOPED_TRACE(c.value);
        ExpectOpaqueRgb(colorWithInt(c.value), c.red, c.green, c.blue);
    }
}

TEST(Colors, ComponentsAndGreysAreClampedToBytes)
{
    ExpectOpaqueRgb(colorWithIntRed(1, 128, 255), 1, 128, 255);
    // Components clamp separately: -5 becomes 0, 300 becomes 255 and the valid 0 stays.
    ExpectOpaqueRgb(colorWithIntRed(-5, 300, 0), 0, 255, 0);
    ExpectOpaqueRgb(colorWithNumber(172), 172, 172, 172);
    ExpectOpaqueRgb(colorWithNumber(999), 255, 255, 255);
}

TEST(Colors, HexTextReadsTheLeadingNumber)
{
    struct HexCase
    {
        const char* text;
        int red, green, blue;
    };
    // One leading # is skipped, then hex digits count up to the first other character. "#12" is
    // therefore 0x12, which sets blue alone, while a space or a second # in front leaves no digits
    // to read and gives black.
    const HexCase cases[] = {
        {"FF0000", 255, 0, 0},
        {"#FF0000", 255, 0, 0},
        {"#ff8000 and more", 255, 128, 0},
        {"#12", 0, 0, 0x12},
        {"", 0, 0, 0},
        {"#", 0, 0, 0},
        {"red", 0, 0, 0},
        {"  FF0000", 0, 0, 0},
        {"##FF0000", 0, 0, 0},
        {"FFFFFFFFFFFFFFFFFFFF", 255, 255, 255}, // saturates, no overflow
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectOpaqueRgb(colorWithHex(QString::fromLatin1(c.text)), c.red, c.green, c.blue);
    }
}

} // namespace
