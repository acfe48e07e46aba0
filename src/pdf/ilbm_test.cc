#include "pdf/ilbm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "netpbm_tools.h"

namespace guideprint::pdf {
namespace {

using test_support::filtered;
using test_support::ppm_pixels;

/// `value` as `count` big-endian bytes.
std::string big_endian(std::uint32_t value, int count) {
  std::string bytes;
  for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

/// A chunk: its id, its length, its data and the pad byte an odd length takes.
std::string chunk(const std::string& id, const std::string& data) {
  return id + big_endian(static_cast<std::uint32_t>(data.size()), 4) + data +
         (data.size() % 2 ? std::string(1, '\0') : "");
}

/// What a test ILBM holds.
struct ilbm_fields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 1;
  std::uint32_t masking = 0;
  std::uint32_t compression = 0;
  std::uint32_t aspect_x = 1;
  std::uint32_t aspect_y = 1;
  std::string colours;     // CMAP data; none when empty
  std::uint32_t mode = 0;  // CAMG; none when 0
  std::string body;        // BODY data as it is stored
};

/// The BMHD chunk's data for `fields`.
std::string bitmap_header(const ilbm_fields& fields) {
  return big_endian(fields.width, 2) + big_endian(fields.height, 2) + big_endian(0, 4) +
         big_endian(fields.planes, 1) + big_endian(fields.masking, 1) +
         big_endian(fields.compression, 1) + big_endian(0, 1) + big_endian(0, 2) +
         big_endian(fields.aspect_x, 1) + big_endian(fields.aspect_y, 1) + big_endian(320, 2) +
         big_endian(200, 2);
}

/// The whole ILBM file of `fields`.
std::string ilbm_file(const ilbm_fields& fields) {
  std::string chunks = "ILBM" + chunk("BMHD", bitmap_header(fields));
  if (!fields.colours.empty()) chunks += chunk("CMAP", fields.colours);
  if (fields.mode != 0) chunks += chunk("CAMG", big_endian(fields.mode, 4));
  chunks += chunk("BODY", fields.body);
  return "FORM" + big_endian(static_cast<std::uint32_t>(chunks.size()), 4) + chunks;
}

/// The uncompressed BODY of pixel `values` (rows of `width`) in `planes` bitplanes: each row
/// as its planes' rows, padded to whole 16-bit words, the first pixel in the highest bit.
std::string planar_body(const std::vector<std::vector<std::uint32_t>>& values,
                        std::uint32_t planes) {
  std::string body;
  for (const std::vector<std::uint32_t>& row : values) {
    const std::size_t row_bytes = (row.size() + 15) / 16 * 2;
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
      std::string bytes(row_bytes, '\0');
      for (std::size_t x = 0; x < row.size(); ++x) {
        if (row[x] >> plane & 1) bytes[x / 8] = static_cast<char>(bytes[x / 8] | 0x80 >> (x % 8));
      }
      body += bytes;
    }
  }
  return body;
}

/// The RGB bytes of `pixels`, each written as 0xRRGGBB.
std::vector<std::uint8_t> rgb_of(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> rgb;
  for (const std::uint32_t pixel : pixels) {
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  return rgb;
}

/// A CMAP of colours written as 0xRRGGBB.
std::string colour_map(const std::vector<std::uint32_t>& colours) {
  std::string bytes;
  for (const std::uint8_t byte : rgb_of(colours)) bytes += static_cast<char>(byte);
  return bytes;
}

// Each way of reading bitplanes, with its pixels worked out by hand: through the CMAP, with a
// mask plane after the colour planes, ByteRun1 (a literal, a repeat, a no-op byte, a run that
// goes on into the next row), EHB's darker half, HAM6 and HAM8 holding the last colour and
// changing one component, each row starting from colour 0, and 24 planes of red, green, blue.
TEST(DecodeIlbm, ReadsEveryKindOfBitplanes) {
  const std::string four = colour_map({0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF});
  struct test_case {
    const char* name;
    ilbm_fields fields;
    std::vector<std::uint32_t> pixels;
  };
  const test_case cases[] = {
      {"one plane",
       {3, 1, 1, 0, 0, 1, 1, four, 0, planar_body({{1, 0, 1}}, 1)},
       {0xFFFFFF, 0x000000, 0xFFFFFF}},
      {"two planes, two rows",
       {2, 2, 2, 0, 0, 1, 1, four, 0, planar_body({{3, 2}, {0, 1}}, 2)},
       {0x0000FF, 0xFF0000, 0x000000, 0xFFFFFF}},
      {"a mask plane is skipped",
       {2, 1, 1, 1, 0, 1, 1, four, 0, planar_body({{1, 0}}, 1) + std::string("\xFF\xFF", 2)},
       {0xFFFFFF, 0x000000}},
      // Plane 0: a literal FF 00; plane 1: 0F twice. Values 1 1 1 1 3 3 3 3 0 0 0 0 2 2 2 2.
      {"ByteRun1",
       {16, 1, 2, 0, 1, 1, 1, four, 0, std::string("\x01\xFF\x00\x80\xFF\x0F", 6)},
       {0xFFFFFF,
        0xFFFFFF,
        0xFFFFFF,
        0xFFFFFF,
        0x0000FF,
        0x0000FF,
        0x0000FF,
        0x0000FF,
        0x000000,
        0x000000,
        0x000000,
        0x000000,
        0xFF0000,
        0xFF0000,
        0xFF0000,
        0xFF0000}},
      // One repeat of 80 for four rows of one plane: 1 0 on each.
      {"a run across rows",
       {2, 4, 1, 0, 1, 1, 1, four, 0, std::string("\xF9\x80", 2)},
       {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}},
      {"EHB",
       {3,
        1,
        6,
        0,
        0,
        1,
        1,
        colour_map({0x000000, 0xFE8040, 0x102030}),
        0x80,
        planar_body({{1, 33, 34}}, 6)},
       {0xFE8040, 0x7F4020, 0x081018}},
      // Set colour 1, red to 15, blue to 5, green to 0; the next row starts from colour 0.
      {"HAM6",
       {4,
        2,
        6,
        0,
        0,
        1,
        1,
        colour_map({0x102030, 0x445566}),
        0x800,
        planar_body({{0x01, 0x2F, 0x15, 0x30}, {0x1F, 0, 0, 0}}, 6)},
       {0x445566, 0xFF5566, 0xFF5555, 0xFF0055, 0x1020FF, 0x102030, 0x102030, 0x102030}},
      {"HAM8",
       {3,
        1,
        8,
        0,
        0,
        1,
        1,
        colour_map({0x000000, 0x808080}),
        0x800,
        planar_body({{0x01, 0xBF, 0x60}}, 8)},
       {0x808080, 0xFF8080, 0xFF8000 | 0x81}},
      // With EHB's flag too, HAM wins, and all 64 colours of HAM8's CMAP stay.
      {"HAM8 flagged EHB too",
       {2,
        1,
        8,
        0,
        0,
        1,
        1,
        [] {
          std::vector<std::uint32_t> colours(64, 0x000000);
          colours[40] = 0x224466;
          return colour_map(colours);
        }(),
        0x880,
        planar_body({{40, 0x80 | 63}}, 8)},
       {0x224466, 0xFF4466}},
      {"24 planes",
       {2, 1, 24, 0, 0, 1, 1, "", 0, planar_body({{0x332211, 0x0000FF}}, 24)},
       {0x112233, 0xFF0000}},
      {"no CMAP: greys",
       {2, 1, 1, 0, 0, 1, 1, "", 0, planar_body({{1, 0}}, 1)},
       {0xFFFFFF, 0x000000}},
      {"an index past the CMAP is black",
       {2, 1, 2, 0, 0, 1, 1, colour_map({0x000000, 0xFFFFFF}), 0, planar_body({{1, 3}}, 2)},
       {0xFFFFFF, 0x000000}},
  };
  for (const test_case& c : cases) {
    const picture_result result = decode_ilbm(ilbm_file(c.fields));
    ASSERT_TRUE(result.picture.has_value()) << c.name << ": " << result.problem;
    EXPECT_EQ(c.fields.width, result.picture->width) << c.name;
    EXPECT_EQ(c.fields.height, result.picture->height) << c.name;
    EXPECT_EQ(rgb_of(c.pixels), result.picture->rgb) << c.name;
  }
}

// The BMHD's pixel aspect is kept, and 0 on either side is a square pixel.
TEST(DecodeIlbm, KeepsThePixelAspect) {
  ilbm_fields fields{1, 1, 1, 0, 0, 10, 11, "", 0, planar_body({{1}}, 1)};
  picture_result result = decode_ilbm(ilbm_file(fields));
  ASSERT_TRUE(result.picture);
  EXPECT_EQ(10u, result.picture->aspect_x);
  EXPECT_EQ(11u, result.picture->aspect_y);
  for (const auto& [x, y] : {std::pair{0u, 0u}, {0u, 5u}, {5u, 0u}}) {
    fields.aspect_x = x;
    fields.aspect_y = y;
    result = decode_ilbm(ilbm_file(fields));
    ASSERT_TRUE(result.picture);
    EXPECT_EQ(1u, result.picture->aspect_x) << x << ":" << y;
    EXPECT_EQ(1u, result.picture->aspect_y) << x << ":" << y;
  }
}

// What cannot be drawn is told, never read past: a BODY shorter than the header says (plain
// and packed, and a literal run cut short), a file cut in its BMHD or CMAP, no BMHD or BODY, a
// size past the limit, a packing or depth it does not know, a FORM of another kind.
TEST(DecodeIlbm, TellsWhatItCannotDraw) {
  const ilbm_fields good{
      16,
      2,
      1,
      0,
      0,
      1,
      1,
      colour_map({0, 0xFFFFFF}),
      0,
      planar_body({std::vector<std::uint32_t>(16, 1), std::vector<std::uint32_t>(16, 0)}, 1)};
  const std::string whole = ilbm_file(good);
  ASSERT_TRUE(decode_ilbm(whole).picture);
  ilbm_fields short_body = good;
  short_body.body.resize(3);
  ilbm_fields packed_short = good;
  packed_short.compression = 1;
  packed_short.body = std::string("\xFF\x00", 2);  // the first row only
  ilbm_fields literal_short = good;
  literal_short.compression = 1;
  literal_short.body = std::string("\x05\x01\x02", 3);  // six bytes said, two there
  ilbm_fields huge = good;
  huge.width = 60000;
  huge.height = 60000;
  ilbm_fields wide = good;
  wide.width = 65535;
  wide.height = 257;  // 16842495 pixels: just past the limit
  ilbm_fields none = good;
  none.width = 0;
  ilbm_fields packing = good;
  packing.compression = 2;
  ilbm_fields depth = good;
  depth.planes = 12;
  std::string no_body = whole;
  no_body.replace(no_body.find("BODY"), 4, "BOTY");
  std::string no_header = whole;
  no_header.replace(no_header.find("BMHD"), 4, "BMHX");
  const std::string cmap_cut = whole.substr(0, whole.find("CMAP") + 10);
  const std::string header_cut = whole.substr(0, 30);
  std::string other_form = whole;
  other_form.replace(8, 4, "8SVX");
  struct test_case {
    const char* name;
    std::string bytes;
    std::string problem;
  };
  const test_case cases[] = {
      {"BODY short", ilbm_file(short_body), "its BODY ends at row 1 of 2"},
      {"packed BODY short", ilbm_file(packed_short), "its BODY ends at row 1 of 2"},
      {"literal run short", ilbm_file(literal_short), "its BODY ends at row 0 of 2"},
      {"file cut in the BODY", whole.substr(0, whole.size() - 2), "its BODY ends at row 1 of 2"},
      {"60000x60000", ilbm_file(huge), "60000x60000 is more than 16777216 pixels"},
      {"just past the limit", ilbm_file(wide), "65535x257 is more than 16777216 pixels"},
      {"no pixels", ilbm_file(none), "its BMHD says it has no pixels"},
      {"packing 2", ilbm_file(packing), "its BODY is packed a way it does not know (2)"},
      {"12 planes", ilbm_file(depth), "it has 12 bitplanes"},
      {"no BODY", no_body, "it has no BODY chunk"},
      {"no BMHD", no_header, "it has no BMHD chunk"},
      {"cut in the CMAP", cmap_cut, "its CMAP chunk is cut short"},
      {"cut in the BMHD", header_cut, "its BMHD chunk is cut short"},
      {"8SVX", other_form, "it is no IFF ILBM"},
      {"eleven bytes", whole.substr(0, 11), "it is no IFF ILBM"},
  };
  for (const test_case& c : cases) {
    const picture_result result = decode_ilbm(c.bytes);
    EXPECT_FALSE(result.picture.has_value()) << c.name;
    EXPECT_EQ(c.problem, result.problem) << c.name;
  }
}

/// The PPM (P6, maxval 255) of `width` by `height` random pixels from `colours` colours.
std::string random_ppm(std::uint32_t width, std::uint32_t height, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < colours; ++i) palette.push_back(random() & 0xFFFFFF);
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (std::uint32_t i = 0; i < width * height; ++i) {
    const std::uint32_t pixel = palette[random() % palette.size()];
    ppm += static_cast<char>(pixel >> 16);
    ppm += static_cast<char>(pixel >> 8);
    ppm += static_cast<char>(pixel);
  }
  return ppm;
}

// Pictures netpbm writes decode as netpbm reads them back: colour-mapped at every depth from 1
// to 8 planes, plain and packed, 24 planes deep, and HAM6 and HAM8 within 16 of 255, for odd
// widths that leave part of the last word unused.
TEST(DecodeIlbm, ReadsAsNetpbmDoes) {
  if (std::system("command -v ppmtoilbm >/dev/null && command -v ilbmtoppm >/dev/null") != 0) {
    GTEST_SKIP() << "netpbm's ppmtoilbm and ilbmtoppm are not installed";
  }
  struct test_case {
    const char* options;
    int colours;
    int tolerance;
  };
  const test_case cases[] = {
      {"-nocompress", 2, 0},
      {"-compress", 2, 0},
      {"-compress", 5, 0},
      {"-nocompress", 16, 0},
      {"-compress", 100, 0},
      {"-compress", 256, 0},
      {"-24force", 300, 0},
      {"-24force -nocompress", 40, 0},
      {"-ham6", 500, 16},
      {"-ham8", 500, 16},
  };
  unsigned seed = 1;
  for (const test_case& c : cases) {
    const std::string ppm = random_ppm(37, 9, c.colours, seed++);
    const std::string ilbm = filtered(std::string("ppmtoilbm ") + c.options, ppm);
    ASSERT_FALSE(ilbm.empty()) << c.options;
    const std::string reference = filtered("ilbmtoppm", ilbm);
    ASSERT_FALSE(reference.empty()) << c.options;
    const picture_result result = decode_ilbm(ilbm);
    ASSERT_TRUE(result.picture) << c.options << ": " << result.problem;
    const std::vector<std::uint8_t> expected = ppm_pixels(reference);
    ASSERT_EQ(expected.size(), result.picture->rgb.size()) << c.options;
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      worst = std::max(worst, std::abs(int{expected[i]} - int{result.picture->rgb[i]}));
    }
    EXPECT_LE(worst, c.tolerance) << c.options;
  }
}

}  // namespace
}  // namespace guideprint::pdf
