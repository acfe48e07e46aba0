#pragma once

// The viewer's pens on paper. A guide is read on a screen whose background pen is grey, text
// black, shine white and fill blue; on white paper the background pen is the paper, and each
// pen that the screen shows lighter than the paper takes a dark colour, so that every character
// stays readable against what stands behind it (a contrast of at least 3:1) and distinct pens
// stay distinct.

#include <cstdint>
#include <optional>

namespace guideprint::pdf {

/// A colour, each part from 0 to 1.
struct rgb {
  bool operator==(const rgb&) const = default;

  double red = 0, green = 0, blue = 0;
};

inline constexpr rgb black{0, 0, 0};
inline constexpr rgb white{1, 1, 1};

/// The colour of text in pen `foreground` on pen `background` (pens 0 to 3; others count as
/// the text pen and the background pen).
rgb text_colour(std::uint8_t foreground, std::uint8_t background);

/// The box behind characters on pen `background`: nothing for the background pen, which is the
/// paper.
std::optional<rgb> box_colour(std::uint8_t background);

/// The colour a character stands on: its box, else the paper.
inline rgb ground_colour(std::uint8_t background) {
  return box_colour(background).value_or(white);
}

/// The relative luminance of `colour`, as contrast is measured: 0 for black, 1 for white.
double luminance(rgb colour);

/// The contrast of two colours: 1 for the same, 21 for black against white.
double contrast(rgb first, rgb second);

}  // namespace guideprint::pdf
