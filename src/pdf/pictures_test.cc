#include "pdf/pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "netpbm_tools.h"
#include "run_program.h"

namespace guideprint::pdf {
namespace {

using test_support::filtered;
using test_support::ppm_pixels;

// A picture's kind is told by its first bytes alone; anything else, a text or a guide, a PNG
// without its whole signature, is none.
TEST(PictureKindOf, TellsTheKindByTheFirstBytes) {
  struct test_case {
    std::string bytes;
    picture_kind kind;
  };
  const test_case cases[] = {
      {std::string("FORM\0\0\0\x04ILBM", 12), picture_kind::ilbm},
      {std::string("FORM\0\0\0\x04ILB", 11), picture_kind::none},
      {std::string("FORM\0\0\0\x04"
                   "8SVX",
                   12),
       picture_kind::none},
      {"\x89PNG\r\n\x1A\n rest", picture_kind::png},
      {"\x89PNG\r\n", picture_kind::none},
      {"\xFF\xD8\xFF\xE0", picture_kind::jpeg},
      {"\xFF\xD8", picture_kind::none},
      {"GIF87a", picture_kind::gif},
      {"GIF89a...", picture_kind::gif},
      {"GIF90a", picture_kind::none},
      {"@database x\n", picture_kind::none},
      {"", picture_kind::none},
  };
  for (const test_case& c : cases) EXPECT_EQ(c.kind, picture_kind_of(c.bytes)) << c.bytes;
}

/// A PPM (P6) of `width` by `height` pixels: smooth gradients, or `colours` colours in bands.
std::string test_ppm(std::uint32_t width, std::uint32_t height, int colours) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (colours == 0) {
        ppm += static_cast<char>(x * 255 / (width - 1));
        ppm += static_cast<char>(y * 255 / (height - 1));
        ppm += static_cast<char>(128);
      } else {
        const std::uint32_t band = (x / 3 + y) % static_cast<std::uint32_t>(colours);
        ppm += static_cast<char>(band * 37);
        ppm += static_cast<char>(255 - band * 23);
        ppm += static_cast<char>(band * 91);
      }
    }
  }
  return ppm;
}

/// The largest difference between two equally long pixel arrays; 256 where they differ in
/// length.
int worst_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Every kind netpbm writes decodes to the pixels it was made from: PNG with a palette, grey,
// RGB and interlaced; JPEG baseline and progressive, colour and grey, within 16 of 255; GIF
// plain and interlaced.
TEST(DecodePicture, ReadsEveryKindAsItWasMade) {
  if (std::system("command -v pnmtopng && command -v pnmtojpeg && command -v ppmtogif "
                  ">/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  const std::string banded = test_ppm(31, 17, 7);
  const std::string smooth = test_ppm(64, 48, 0);
  struct test_case {
    const char* command;
    const std::string& ppm;
    bool grey;
    int tolerance;
  };
  const test_case cases[] = {
      {"pnmtopng", banded, false, 0},
      {"pnmtopng -interlace", banded, false, 0},
      {"ppmtopgm | pnmtopng", banded, true, 0},
      {"pnmtopng -interlace", smooth, false, 0},
      {"pnmtojpeg -quality=95", smooth, false, 16},
      {"pnmtojpeg -quality=95 -progressive", smooth, false, 16},
      {"ppmtopgm | pnmtojpeg -quality=95", smooth, true, 16},
      {"ppmtogif", banded, false, 0},
      {"ppmtogif -interlace", banded, false, 0},
  };
  for (const test_case& c : cases) {
    const std::string encoded = filtered(c.command, c.ppm);
    ASSERT_FALSE(encoded.empty()) << c.command;
    const picture_result result = decode_picture(encoded);
    ASSERT_TRUE(result.picture.has_value()) << c.command << ": " << result.problem;
    const std::string reference = c.grey ? filtered("ppmtopgm | pgmtoppm white", c.ppm) : c.ppm;
    EXPECT_LE(worst_difference(ppm_pixels(reference), result.picture->rgb), c.tolerance)
        << c.command;
    EXPECT_EQ(1u, result.picture->aspect_x);
  }
}

// A GIF's transparent colour is white.
TEST(DecodePicture, DrawsAGifsTransparentColourWhite) {
  if (std::system("command -v ppmtogif >/dev/null 2>&1") != 0) GTEST_SKIP() << "no netpbm";
  const std::string ppm =
      std::string("P6\n3 1\n255\n") + std::string("\x10\x20\x30\0\0\x80\x10\x20\x30", 9);
  const std::string gif = filtered("ppmtogif -transparent=rgb:00/00/80", ppm);
  ASSERT_FALSE(gif.empty());
  const picture_result result = decode_picture(gif);
  ASSERT_TRUE(result.picture) << result.problem;
  EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255, 255, 255, 0x10, 0x20, 0x30}),
            result.picture->rgb);
}

// A PNG's transparency is put on white: opaque pixels stay, clear ones are white, half-clear
// ones halfway.
TEST(DecodePicture, PutsTransparencyOnWhite) {
  if (std::system("command -v pnmtopng >/dev/null 2>&1") != 0) GTEST_SKIP() << "no netpbm";
  // Red, green, blue, black; alpha 255, 0, 128, 64.
  const std::string ppm =
      std::string("P6\n4 1\n255\n") + std::string("\xFF\0\0\0\xFF\0\0\0\xFF\0\0\0", 12);
  const std::string alpha = std::string("P5\n4 1\n255\n") + std::string("\xFF\0\x80\x40", 4);
  const std::string alpha_file = test_support::temporary_path("picture-alpha");
  std::ofstream(alpha_file, std::ios::binary) << alpha;
  const std::string png = filtered("pnmtopng -alpha=" + alpha_file, ppm);
  std::remove(alpha_file.c_str());
  ASSERT_FALSE(png.empty());
  const picture_result result = decode_picture(png);
  ASSERT_TRUE(result.picture) << result.problem;
  // 128 of blue over white: 255 * 127 / 255 = 127 for red and green; 64 of black: 191.
  const std::vector<std::uint8_t> expected = {
      255, 0, 0, 255, 255, 255, 127, 127, 255, 191, 191, 191};
  EXPECT_EQ(expected, result.picture->rgb);
}

/// `value` as four big-endian bytes.
std::string four_bytes(std::uint32_t value) {
  return {static_cast<char>(value >> 24),
          static_cast<char>(value >> 16),
          static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Damaged pictures of each kind are told, never drawn: cut short, their data garbled, a size
// past the limit in the header, a GIF without a frame or colours.
TEST(DecodePicture, TellsDamagedPictures) {
  if (std::system("command -v pnmtopng && command -v pnmtojpeg && command -v ppmtogif "
                  ">/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  const std::string ppm = test_ppm(40, 30, 0);
  const std::string png = filtered("pnmtopng", ppm);
  const std::string jpeg = filtered("pnmtojpeg", ppm);
  const std::string gif = filtered("ppmtogif", test_ppm(40, 30, 5));
  ASSERT_FALSE(png.empty() || jpeg.empty() || gif.empty());
  std::string png_garbled = png;
  for (std::size_t i = 60; i < png_garbled.size() - 20; i += 7) png_garbled[i] ^= 0x5A;
  std::string huge_png = png;
  huge_png.replace(16, 8, four_bytes(60000) + four_bytes(60000));  // the IHDR's CRC now fails
  std::string huge_gif = gif;
  huge_gif.replace(6, 4, std::string("\x60\xEA\x60\xEA", 4));  // a 60000 x 60000 screen
  const std::string empty_gif = std::string("GIF89a\x01\0\x01\0\0\0\0;", 14);
  const std::string jpeg_cut = jpeg.substr(0, 200);
  std::string jpeg_garbled = jpeg;
  for (std::size_t i = 0; i < jpeg_garbled.size(); ++i) {
    if (jpeg_garbled[i] == '\xFF' && i + 1 < jpeg_garbled.size() && jpeg_garbled[i + 1] == '\xC0') {
      jpeg_garbled[i + 5] = jpeg_garbled[i + 6] = '\0';  // a frame 0 rows high
    }
  }
  const std::string cases[] = {png.substr(0, png.size() / 2),
                               png.substr(0, 30),
                               png_garbled,
                               huge_png,
                               jpeg_cut,
                               jpeg_garbled,
                               gif.substr(0, gif.size() / 2),
                               gif.substr(0, 13),
                               huge_gif,
                               empty_gif,
                               "GIF89a",
                               "\x89PNG\r\n\x1A\n",
                               "\xFF\xD8\xFF"};
  for (const std::string& bytes : cases) {
    const picture_result result = decode_picture(bytes);
    EXPECT_FALSE(result.picture.has_value()) << bytes.size();
    EXPECT_FALSE(result.problem.empty()) << bytes.size();
  }
  EXPECT_EQ("it is no IFF ILBM, PNG, JPEG or GIF", decode_picture("plain text").problem);
  const picture_result screen = decode_picture(huge_gif);
  EXPECT_EQ("60000x60000 is more than 16777216 pixels", screen.problem);
}

}  // namespace
}  // namespace guideprint::pdf
