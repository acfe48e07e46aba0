#include "pdf/pens.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace guideprint::pdf {
namespace {

constexpr std::uint8_t pen_count = 4;

// Every character reads against what stands behind it, on every pair of pens, with a contrast
// of at least 3:1; on each ground the four pens stay apart from one another.
TEST(TextColour, ReadsOnEveryGroundAndKeepsPensApart) {
  for (std::uint8_t background = 0; background < pen_count; ++background) {
    const rgb ground = ground_colour(background);
    for (std::uint8_t foreground = 0; foreground < pen_count; ++foreground) {
      const rgb text = text_colour(foreground, background);
      EXPECT_GE(contrast(text, ground), 3.0) << int(foreground) << " on " << int(background);
      for (std::uint8_t other = 0; other < foreground; ++other) {
        EXPECT_NE(text, text_colour(other, background))
            << int(foreground) << " and " << int(other) << " on " << int(background);
      }
    }
  }
}

// On the paper text is black; on the text pen's black box an inverse heading stays white; pens
// beyond the four count as text on the paper.
TEST(TextColour, KeepsTheScreensReadings) {
  EXPECT_EQ(black, text_colour(1, 0));
  EXPECT_EQ(white, text_colour(0, 1));
  EXPECT_EQ(text_colour(1, 0), text_colour(9, 0));
  EXPECT_EQ(text_colour(2, 0), text_colour(2, 200));
  EXPECT_NE(text_colour(2, 0), text_colour(2, 1));
}

// The background pen is the paper: no box; the others are boxes, black for the text pen and
// light ones for shine and fill; a pen beyond the four draws none.
TEST(BoxColour, LeavesThePaperBare) {
  EXPECT_FALSE(box_colour(0).has_value());
  ASSERT_TRUE(box_colour(1).has_value());
  EXPECT_EQ(black, *box_colour(1));
  for (std::uint8_t light : {std::uint8_t{2}, std::uint8_t{3}}) {
    ASSERT_TRUE(box_colour(light).has_value());
    EXPECT_GT(luminance(*box_colour(light)), 0.5) << int(light);
  }
  EXPECT_NE(*box_colour(2), *box_colour(3));
  EXPECT_FALSE(box_colour(4).has_value());
  EXPECT_EQ(white, ground_colour(0));
}

// Contrast as it is measured: 21 for black on white, 1 for a colour on itself, either order.
TEST(Contrast, MeasuresAsTheReadingRuleDoes) {
  EXPECT_NEAR(21.0, contrast(black, white), 1e-9);
  EXPECT_NEAR(21.0, contrast(white, black), 1e-9);
  EXPECT_NEAR(1.0, contrast(rgb{0.3, 0.6, 0.9}, rgb{0.3, 0.6, 0.9}), 1e-9);
  EXPECT_NEAR(0.2126, luminance(rgb{1, 0, 0}), 1e-9);
  EXPECT_NEAR(0.7152, luminance(rgb{0, 1, 0}), 1e-9);
  EXPECT_NEAR(0.0722, luminance(rgb{0, 0, 1}), 1e-9);
  // Mid grey (0x80) is 0.2158 in luminance, not 0.5: the sRGB curve is undone.
  EXPECT_NEAR(0.2158, luminance(rgb{128 / 255.0, 128 / 255.0, 128 / 255.0}), 1e-4);
}

}  // namespace
}  // namespace guideprint::pdf
