/*
 * Reads the picture as an XPM loader would: the header gives the counts, and these locate the
 * colour lines and then the pixel rows in the string array.
 */
#include "res/icon128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

// The icon is well-formed XPM: a 32 x 32 picture with one character per
// pixel, every pixel a colour of the table, a transparent background.
TEST(Icon128, IsAWellFormedXpm) {
    int width = 0, height = 0, colours = 0, perPixel = 0;
    std::istringstream header(kIcon128Xpm[0]);
    header >> width >> height >> colours >> perPixel;
    ASSERT_FALSE(header.fail());
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    // One character per pixel is what lets line[0] stand for the whole colour key and col index a
    // pixel directly below.
    ASSERT_EQ(perPixel, 1);
    ASSERT_GE(colours, 4);

    std::set<char> defined;
    bool transparent = false;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = kIcon128Xpm[i];
        // Five characters are the least a line can have: the key, " c " and a value of one
        // character.
        ASSERT_GE(line.size(), 5u) << line;
        EXPECT_EQ(line.substr(1, 3), " c ") << line;
        EXPECT_TRUE(defined.insert(line[0]).second) << "colour defined twice: " << line;
        transparent = transparent || line.substr(4) == "None";
    }
    EXPECT_TRUE(transparent);

    std::set<char> used;
    for (int row = 0; row < height; ++row) {
        // Rows follow the header and the colour lines, so with 4 colours row 0 is string 5.
        const char* pixels = kIcon128Xpm[1 + colours + row];
        ASSERT_EQ(std::strlen(pixels), 32u) << "row " << row;
        for (int col = 0; col < width; ++col) {
            EXPECT_EQ(defined.count(pixels[col]), 1u) << "row " << row << " col " << col;
            used.insert(pixels[col]);
        }
    }
    EXPECT_EQ(used, defined);  // no unused colour
    EXPECT_EQ(std::size(kIcon128Xpm), static_cast<std::size_t>(1 + colours + height));
}

}  // namespace
