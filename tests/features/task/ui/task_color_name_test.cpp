/*
 * Checks that a colour's name comes from an exact match on red, green and blue with alpha ignored,
 * using a sample of the palette, and that a near miss or an invalid colour gives an empty string.
 * A failing row prints its colour as #AARRGGBB.
 */
#include "app/features/task/ui/task_color_name.h"

#include <gtest/gtest.h>

namespace quorin::task {
namespace {

TEST(TaskColorName, NamesEachPaletteColourAndNothingElse)
{
    const struct {
        QColor color;
        QString name;
    } cases[] = {
        {QColor(0xF4, 0x43, 0x36), "Red"},
        {QColor(0xFF, 0x57, 0x22), "Deep Orange"},
        {QColor(0x8B, 0xC3, 0x4A), "Light Green"},
        {QColor(0x67, 0x3A, 0xB7), "Deep Purple"},
        {QColor(0x79, 0x55, 0x48), "Brown"},
        {QColor(0xF4, 0x43, 0x36, 0x40), "Red"}, // alpha plays no part
        {QColor(0xF4, 0x43, 0x37), ""},          // one step off the palette
        {QColor(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(taskColorName(c.color), c.name) << c.color.name(QColor::HexArgb).toStdString();
}

} // namespace
} // namespace quorin::task
