#include "pdf/pens.h"

#include <algorithm>
#include <cmath>

namespace guideprint::pdf {

namespace {

/// A colour from its hexadecimal form, 0xRRGGBB.
constexpr rgb hex(std::uint32_t value) {
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

constexpr std::uint8_t pens = 4;

/// Text colours by background pen (paper, black box, light grey box, light blue box), then by
/// foreground pen (background, text, shine, fill). On the paper and the light boxes: the
/// background pen a dark grey, text black, shine a dark red accent, fill a readable blue. On
/// black, as a screen's inverse heading: the background pen white, text light grey, shine a
/// light yellow, fill a light blue.
constexpr rgb text_colours[pens][pens] = {
    {hex(0x595959), hex(0x000000), hex(0xA0102A), hex(0x1F4FBF)},
    {hex(0xFFFFFF), hex(0xBFBFBF), hex(0xFFE066), hex(0x8FB4FF)},
    {hex(0x595959), hex(0x000000), hex(0xA0102A), hex(0x1F4FBF)},
    {hex(0x595959), hex(0x000000), hex(0xA0102A), hex(0x1F4FBF)},
};

/// The boxes behind characters by background pen: none on the paper, black for the text pen,
/// light grey for shine, light blue for fill.
constexpr std::optional<rgb> box_colours[pens] = {
    std::nullopt, hex(0x000000), hex(0xD9D9D9), hex(0xCCE0FF)};

/// The part of a colour as luminance weighs it: sRGB undone.
double linear(double part) {
  return part <= 0.04045 ? part / 12.92 : std::pow((part + 0.055) / 1.055, 2.4);
}

}  // namespace

rgb text_colour(std::uint8_t foreground, std::uint8_t background) {
  if (foreground >= pens) foreground = 1;
  if (background >= pens) background = 0;
  return text_colours[background][foreground];
}

std::optional<rgb> box_colour(std::uint8_t background) {
  return background < pens ? box_colours[background] : std::nullopt;
}

double luminance(rgb colour) {
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrast(rgb first, rgb second) {
  const double a = luminance(first), b = luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace guideprint::pdf
