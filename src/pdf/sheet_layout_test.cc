#include "pdf/sheet_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_diff.h"
#include "sheet_printers.h"

namespace guideprint::pdf {
namespace {

/// A row written as its characters, with "*" after each bold cell and "_" after each
/// underlined one, so that a table shows what a printer strikes.
std::string shown(const row_cells& row) {
  std::string text;
  for (const cell& c : row.cells) {
    append_utf8(text, c.letter);
    if (c.bold) text += '*';
    if (c.underlined) text += '_';
  }
  return text;
}

// How a printer strikes each line: overstrike pairs, tabs, control and undefined bytes.
TEST(LayOutRow, StrikesEachCellAsAPrinterWould) {
  const struct {
    std::string line;
    std::string cells;
  } cases[] = {
      {"", ""},
      {"ab", "ab"},
      {"b\bbo\bo", "b*o*"},
      {"_\bi_\bt", "i_t_"},
      {"i\b_", "i_"},
      {"_\b_", "_*"},
      {" \b ", " *"},
      {"_\b ", " _"},
      {"a\bb", "b"},
      {"\bx", "x"},
      {"\b\bx", "x"},
      {"a\b\b\bb", "b"},
      {"a\tb", "a       b"},
      {"12345678\tx", "12345678        x"},
      {"\t\bx", "       x"},
      // A tab struck over a cell goes on from that cell: an underlined tab is underlined
      // throughout, a bold one is a plain tab, any other character stays.
      {"_\b\tX", " _ _ _ _ _ _ _ _X"},
      {"ab_\b\tc", "ab _ _ _ _ _ _c"},
      {"1234567_\b\tx", "1234567 _x"},
      {"\t\b\tX", "        X"},
      {"a\b\tx", "a       x"},
      {std::string("a\0b\x01\x7f", 5), "a b  "},
      // Windows-1252's letters, its undefined bytes blank.
      {"\x80\x81\x8d\x8f\x90\x9d\x9f\xe9", "\u20ac     \u0178\u00e9"},
  };
  for (const auto& c : cases) {
    row_cells row;
    row.cells.resize(3);  // every row starts empty
    lay_out_row(c.line, row);
    EXPECT_EQ(c.cells, shown(row)) << test_support::escaped(c.line);
  }
}

// The letters of other sets: each byte its set's letter, its control codes blank; overstrike
// and underline alike.
TEST(LayOutRow, ShowsTheLettersOfTheGuidesSet) {
  std::string error;
  const auto koi8 = character_set_named("koi8-r", error);
  const auto latin2 = character_set_named("ISO-8859-2", error);
  ASSERT_TRUE(koi8 && latin2) << error;
  const struct {
    const character_set& set;
    std::string line;
    std::string cells;
  } cases[] = {
      {*koi8, "\xf0\xd2\xc9\xd7\xc5\xd4", "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {*koi8, "\xc1\b\xc1_\b\xc2", "\u0430*\u0431_"},
      {*latin2, "\xb1\xe6\x85", "\u0105\u0107 "},
      {amiga_polish(), "\xea\xee\xe9", "\u0107\u0142\u00e9"},
  };
  for (const auto& c : cases) {
    row_cells row;
    lay_out_row(c.line, row, c.set);
    EXPECT_EQ(c.cells, shown(row)) << c.set.name << " " << test_support::escaped(c.line);
  }
}

// The cells some bytes of a line strike: what a link label covers, however the bytes before
// it backspace, tab or overstrike.
TEST(ColumnsStruck, FollowsTheBytesToTheirCells) {
  const struct {
    std::string line;
    std::size_t begin, end;
    column_span columns;
  } cases[] = {
      {"ab", 0, 2, {0, 2}},
      {"ab", 1, 99, {1, 2}},
      {"ab", 1, 1, {}},
      {"ab\b\b", 2, 4, {}},
      // A byte struck over the cell before it strikes that cell; over it with a tab, the tab.
      {"ab\bB", 3, 4, {1, 2}},
      {"ab_\b\tc", 4, 5, {2, 8}},
      // A BS in column 0 strikes nothing; a run of them goes back one cell.
      {"\ba\bab\bb", 1, 7, {0, 2}},
      {"a\b\b\bbc\bcd\bd", 5, 11, {1, 3}},
      // Bold and underlined labels, with tabs before them and inside them.
      {"x a\bab\bb", 2, 8, {2, 4}},
      {"\t_\bG", 1, 4, {8, 9}},
      {"x\t\b\ta\bab\bb", 1, 10, {1, 10}},
      {"x_\b\t_\by", 1, 7, {1, 9}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.columns, columns_struck(c.line, c.begin, c.end))
        << test_support::escaped(c.line) << " [" << c.begin << ", " << c.end << ")";
  }
}

// The width runs to the last inked column: trailing spaces do not count, underlined ones do.
TEST(InkedWidth, RunsToTheLastInkedColumn) {
  const struct {
    std::string line;
    std::size_t width;
  } cases[] = {{"", 0},
               {"   ", 0},
               {"ab  ", 2},
               {"  a", 3},
               {"a _\b ", 3},
               {"a \b ", 1},
               {"\t", 0},
               {"\tx", 9}};
  for (const auto& c : cases) {
    row_cells row;
    lay_out_row(c.line, row);
    EXPECT_EQ(c.width, inked_width(row)) << test_support::escaped(c.line);
  }
}

// Sheets: the text before the first form feed, then one per form feed but the last; rows are
// lines, the first the rest of the form feed's line.
TEST(SplitSheets, StartsASheetAtEveryFormFeed) {
  const std::string document = "title\r\n\f\r\n\f\r\nhead\r\nx\fy\r\n\f";
  const std::vector<sheet_span> sheets = split_sheets(document);
  ASSERT_EQ(4u, sheets.size());
  const std::vector<std::vector<std::string>> rows = {{"title"}, {""}, {"", "head", "x"}, {"y"}};
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::vector<std::string> lines;
    for_each_row(document.substr(sheets[i].begin, sheets[i].end - sheets[i].begin),
                 [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(rows[i], lines) << "sheet " << i;
  }
  EXPECT_TRUE(split_sheets("no form feed").empty());
  EXPECT_EQ(1u, split_sheets("\f").size()) << "an empty title page is a sheet";
}

// A group's extent: its widest inked row in any sheet, its tallest sheet wherever it stands.
TEST(MeasureSheets, TakesTheWidestRowAndTheTallestSheet) {
  // tall, narrow | wide, short | an underlined tab, one row
  const std::string document = "a\r\nb\r\nc\r\n\fwide line  \r\n\f_\b\t\r\n\f";
  const std::vector<sheet_span> sheets = split_sheets(document);
  ASSERT_EQ(3u, sheets.size());
  const struct {
    std::size_t first, last, columns, rows;
  } cases[] = {
      {0, 3, 9, 3},
      {0, 1, 1, 3},
      {1, 3, 9, 1},
      {2, 3, 8, 1},
      {1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const text_extent extent = measure_sheets(document, sheets, c.first, c.last, windows_1252());
    EXPECT_EQ(c.columns, extent.columns) << c.first << ".." << c.last;
    EXPECT_EQ(c.rows, extent.rows) << c.first << ".." << c.last;
  }
}

// The size: the largest at which the block, the text and at least 79 columns by 63 rows,
// fits within the 40-point margins, 12 points at most; upright unless on its side the type is
// strictly larger, or as the user says. Letter is 532 by 712 points inside its margins, A4 515
// by 762.
TEST(ChooseSetting, TakesTheLargestTypeThatFits) {
  const struct {
    std::string name;
    text_extent extent;
    paper_size paper;
    orientation forced;
    double size;
    bool landscape;
    text_extent block;
  } cases[] = {
      // 79 columns of a full page: the width bounds it, 532 / (0.6 * 79) and 515 / (0.6 * 79).
      {"79 columns, Letter",
       {79, 63},
       letter_paper,
       orientation::automatic,
       532 / 47.4,
       false,
       {79, 63}},
      {"79 columns, A4", {79, 63}, a4_paper, orientation::automatic, 515 / 47.4, false, {79, 63}},
      // A short, narrow node gets the block of a full page: the same size, upright.
      {"a short node", {40, 19}, letter_paper, orientation::automatic, 532 / 47.4, false, {79, 63}},
      {"nothing at all", {0, 0}, a4_paper, orientation::automatic, 515 / 47.4, false, {79, 63}},
      // 106 columns: upright 532 / 63.6 and 515 / 63.6, on its side 532 / 63 and 515 / 63.
      {"106 columns, Letter",
       {106, 63},
       letter_paper,
       orientation::automatic,
       532.0 / 63,
       true,
       {106, 63}},
      {"106 columns, A4", {106, 63}, a4_paper, orientation::automatic, 515.0 / 63, true, {106, 63}},
      // 159 columns on its side: 712 / 95.4 and 762 / 95.4.
      {"159 columns, Letter",
       {159, 63},
       letter_paper,
       orientation::automatic,
       712 / 95.4,
       true,
       {159, 63}},
      {"159 columns, A4", {159, 63}, a4_paper, orientation::automatic, 762 / 95.4, true, {159, 63}},
      // A tall title page: the height bounds it, 712 / 120; on its side 532 / 120 is smaller.
      {"a tall title page",
       {79, 120},
       letter_paper,
       orientation::automatic,
       712.0 / 120,
       false,
       {79, 120}},
      // Forced: upright 532 / 95.4, on its side 532 / 63.
      {"159 columns, upright",
       {159, 63},
       letter_paper,
       orientation::portrait,
       532 / 95.4,
       false,
       {159, 63}},
      {"79 columns, on its side",
       {79, 63},
       letter_paper,
       orientation::landscape,
       532.0 / 63,
       true,
       {79, 63}},
      {"a short node, on its side",
       {20, 10},
       a4_paper,
       orientation::landscape,
       515.0 / 63,
       true,
       {79, 63}},
  };
  for (const auto& c : cases) {
    const page_setting setting = choose_setting(c.extent, c.paper, c.forced);
    EXPECT_NEAR(c.size, setting.size, 1e-9) << c.name;
    EXPECT_EQ(c.landscape, setting.landscape) << c.name;
    EXPECT_EQ(c.block.columns, setting.block.columns) << c.name;
    EXPECT_EQ(c.block.rows, setting.block.rows) << c.name;
  }
  // Where the two meet: on its side from the first width at which the upright type is smaller
  // than the 532 / 63 points a full page gets on its side, 106 columns.
  for (std::size_t columns = 100; columns <= 110; ++columns) {
    EXPECT_EQ(columns >= 106, choose_setting({columns, 63}, letter_paper).landscape) << columns;
  }
}

}  // namespace
}  // namespace guideprint::pdf
