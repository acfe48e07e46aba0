// Every letter on the page whole: a PDF of letters built from composite glyphs of every depth
// of DejaVu Sans Mono, plain and bold, rendered by poppler's pdftoppm and compared cell by cell
// with the same letter drawn by FreeType. A letter drawn blank, without its accent, or as
// another letter inks its cell unlike its glyph.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "guide/driver.h"
#include "pdf/character_set.h"
#include "pdf/fonts.h"
#include "pdf/guide_structure.h"
#include "pdf/pdf_document.h"
#include "pdf/sheet_marks.h"
#include "pdf/text_encoding.h"
#include "run_program.h"

namespace guideprint::pdf {
namespace {

constexpr double dots_per_inch = 200;
constexpr double pixels_per_point = dots_per_inch / 72;
constexpr std::size_t first_body_row = 7;  // under the form feed's line, header, heading

/// A gray image as pdftoppm writes it (PGM), 0 black, 255 white.
struct gray_image {
  std::size_t width = 0, height = 0;
  std::vector<unsigned char> pixels;
  /// The ink at (x, y): 0 for white, 255 for black; none outside the image.
  int ink(long x, long y) const {
    if (x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height)) return 0;
    return 255 - pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  }
};

std::optional<gray_image> read_pgm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  gray_image image;
  int maximum = 0;
  file >> magic >> image.width >> image.height >> maximum;
  file.get();
  if (magic != "P5" || maximum != 255) return std::nullopt;
  image.pixels.resize(image.width * image.height);
  file.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  if (!file) return std::nullopt;
  return image;
}

/// A letter's cell as a raster of ink (0 to 255), from an accent's height above its baseline
/// to a descender's depth below it, `width` pixels across.
struct cell_raster {
  static constexpr double above_baseline = 1.05;  // of the size: over the row above too
  static constexpr double below_baseline = 0.3;

  cell_raster(double cell_width, double size)
      : width(static_cast<int>(std::ceil(cell_width)) + 4),
        height(static_cast<int>(std::ceil((above_baseline + below_baseline) * size))),
        baseline(static_cast<int>(std::lround(above_baseline * size))),
        ink(static_cast<std::size_t>(width * height)) {}

  /// Adds `amount` of ink at (x, y), from the cell's left and its baseline (downwards).
  void add(int x, int y, int amount) {
    x += 2;
    y += baseline;
    if (x >= 0 && x < width && y >= 0 && y < height)
      ink[static_cast<std::size_t>(y * width + x)] += amount;
  }
  int at(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    return ink[static_cast<std::size_t>(y * width + x)];
  }
  double total() const { return std::accumulate(ink.begin(), ink.end(), 0.0); }

  /// The pieces of ink apart from each other, of pixels more than half inked, touching at
  /// their edges or corners: 2 for i, 3 for Ё.
  int pieces() const {
    std::vector<bool> seen(ink.size());
    int count = 0;
    for (int start = 0; start < width * height; ++start) {
      if (seen[start] || ink[start] <= 127) continue;
      ++count;
      std::vector<int> todo = {start};
      seen[start] = true;
      while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = at % width + dx, y = at / width + dy;
            const int next = y * width + x;
            if (x < 0 || x >= width || y < 0 || y >= height || seen[next] || ink[next] <= 127)
              continue;
            seen[next] = true;
            todo.push_back(next);
          }
        }
      }
    }
    return count;
  }

  int width, height, baseline;
  std::vector<int> ink;
};

/// How unlike two rasters are where they best overlap, shifted by at most two pixels each
/// way: the ink that differs as a share of `reference`'s, 0 for the same.
double difference(const cell_raster& drawn, const cell_raster& reference) {
  double best = 2;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      double differing = 0;
      for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
          differing += std::abs(drawn.at(x + dx, y + dy) - reference.at(x, y));
        }
      }
      best = std::min(best, differing / reference.total());
    }
  }
  return best;
}

/// The letters of one guide: those of both rows, and those of only its plain or its bold row,
/// so that a letter marked in the other face's subset is seen blank.
struct letter_table {
  std::string name;
  std::u32string both, plain_only, bold_only;
};

/// `letters` in UTF-8, a space after each.
std::string spaced(std::u32string_view letters) {
  std::string line;
  for (const char32_t letter : letters) {
    append_utf8(line, letter);
    line += ' ';
  }
  return line;
}

class letters_drawn : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = find_unicode_fonts();
    if (!fonts_) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    if (::access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    ASSERT_EQ(0, FT_Init_FreeType(&freetype_));
  }
  void TearDown() override {
    if (freetype_ != nullptr) FT_Done_FreeType(freetype_);
  }

  /// `letter` as FreeType draws it from `file` at the size of `where`.
  cell_raster reference(const std::string& file, char32_t letter, const sheet_geometry& where) {
    cell_raster raster(where.advance() * pixels_per_point, where.size * pixels_per_point);
    FT_Face face = nullptr;
    if (FT_New_Face(freetype_, file.c_str(), 0, &face) != 0) return raster;
    FT_Set_Char_Size(
        face, 0, static_cast<FT_F26Dot6>(where.size * 64), dots_per_inch, dots_per_inch);
    if (FT_Load_Char(face, letter, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
        for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
          raster.add(face->glyph->bitmap_left + column,
                     row - face->glyph->bitmap_top,
                     bitmap.buffer[row * bitmap.pitch + column]);
        }
      }
    }
    FT_Done_Face(face);
    return raster;
  }

  /// Cell `column` of row `row` of the rendered Letter sheet.
  static cell_raster rendered(const gray_image& image,
                              const sheet_geometry& where,
                              std::size_t row,
                              std::size_t column) {
    cell_raster raster(where.advance() * pixels_per_point, where.size * pixels_per_point);
    const auto left = std::lround(where.x(column) * pixels_per_point);
    const auto baseline = std::lround((792 - where.baseline(row)) * pixels_per_point);
    for (int y = -raster.baseline; y < raster.height - raster.baseline; ++y) {
      for (int x = -2; x < raster.width - 2; ++x) {
        raster.add(x, y, image.ink(left + x, baseline + y));
      }
    }
    return raster;
  }

  std::optional<font_files> fonts_;
  FT_Library freetype_ = nullptr;
};

// Cyrillic and Greek, each through UTF-8 into its own single-byte set, plain and bold: a
// letter of no composite (Ж), of one level (Е, made of Latin E), of two (Ё, made of Е and a
// dieresis; Ї; Ά), of three (ΐ), and Е again after Ё, whose glyph was first marked as a part
// of Ё's; a letter of two levels in one face only (Ќ, ќ; Ή, Ό), whose deeper part must be
// marked in that face's subset.
TEST_F(letters_drawn, EveryLetterHasTheInkOfItsGlyph) {
  const letter_table tables[] = {
      {"Cyrillic", U"ЖЁЕЇїйЙАВЁё", U"Ќ", U"ќ"},
      {"Greek", U"ΑΐΰΆάΈώΏΪϋ", U"Ή", U"Ό"},
  };
  for (const letter_table& table : tables) {
    const std::u32string plain_row = table.both + table.plain_only;
    const std::u32string bold_row = table.both + table.bold_only;
    // The bold row one below the next, so that no accent reaches into another letter's cell.
    const std::string text = "@node main \"" + table.name + "\"\n" + spaced(plain_row) +
                             "\n\n@{b}" + spaced(bold_row) + "@{ub}\n";
    const decoded_guide guide = decode_guide(text, guide_encoding::utf8);
    ASSERT_GT(letters_beyond_windows_1252(guide), 0u) << table.name;
    guide_structure structure;
    const converted_guide converted =
        convert_guide_in_memory(guide.text, {document_style::overstrike}, &structure);
    const std::vector<printed_guide> parts = {
        {converted.document, structure, guide, {}, "", "", typeface::dejavu, title_pages::drawn}};
    pdf_setup setup;
    setup.paper = letter_paper;
    setup.unicode_fonts = &*fonts_;
    const std::string pdf_path = test_support::temporary_path("letters.pdf");
    {
      std::FILE* file = std::fopen(pdf_path.c_str(), "wb");
      ASSERT_NE(nullptr, file);
      descriptor_sink sink(::fileno(file));
      ASSERT_EQ(pdf_result::outcome::written, write_pdf(parts, setup, sink).how);
      std::fclose(file);
    }
    const std::string prefix = test_support::temporary_path("letters");
    const test_support::program_run rendering =
        test_support::run_program("/usr/bin/pdftoppm",
                                  "",
                                  {.arguments = {"pdftoppm",
                                                 "-r",
                                                 "200",
                                                 "-gray",
                                                 "-f",
                                                 "3",
                                                 "-l",
                                                 "3",
                                                 "-singlefile",
                                                 pdf_path,
                                                 prefix}});
    ASSERT_EQ(0, rendering.exit_status) << rendering.errors;
    const std::optional<gray_image> image = read_pgm(prefix + ".pgm");
    ASSERT_TRUE(image.has_value());
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(freetype_, fonts_->regular.c_str(), 0, &face));
    const double advance = static_cast<double>(face->max_advance_width) / face->units_per_EM;
    FT_Done_Face(face);
    const sheet_geometry where = placed(
        choose_setting(least_block, letter_paper, orientation::automatic, advance), 612, 792);
    for (const bool bold : {false, true}) {
      const std::u32string& letters = bold ? bold_row : plain_row;
      for (std::size_t i = 0; i < letters.size(); ++i) {
        const char32_t letter = letters[i];
        const cell_raster drawn = rendered(*image, where, first_body_row + 2 * bold, 2 * i);
        const cell_raster glyph = reference(bold ? fonts_->bold : fonts_->regular, letter, where);
        const std::string which = table.name + (bold ? " bold" : "") + " letter " +
                                  std::to_string(i) + " (" + std::to_string(letter) + ")";
        ASSERT_GT(glyph.total(), 0) << which;
        EXPECT_NEAR(1.0, drawn.total() / glyph.total(), 0.2) << which << ": its ink";
        EXPECT_EQ(glyph.pieces(), drawn.pieces()) << which << ": its pieces of ink";
        EXPECT_LT(difference(drawn, glyph), 0.35) << which << ": where its ink is";
      }
    }
    std::remove(pdf_path.c_str());
    std::remove((prefix + ".pgm").c_str());
  }
}

}  // namespace
}  // namespace guideprint::pdf
