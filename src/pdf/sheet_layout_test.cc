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
    text += c.character;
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
      {"\x80\x81\x8d\x8f\x90\x9d\x9f\xe9", "\x80     \x9f\xe9"},
  };
  for (const auto& c : cases) {
    row_cells row;
    row.cells.resize(3);  // every row starts empty
    lay_out_row(c.line, row);
    EXPECT_EQ(c.cells, shown(row)) << test_support::escaped(c.line);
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

// The size: the largest that fits the widest line and the tallest sheet within the 40-point
// margins, 12 points at most; landscape only where its type is strictly larger.
TEST(ChooseSetting, TakesTheLargestTypeThatFits) {
  const struct {
    text_extent extent;
    paper_size paper;
    double size;
    bool landscape;
  } cases[] = {
      // 79 columns of a full page: Letter's width bounds it, (612 - 80) / (0.6 * 79).
      {{79, 63}, letter_paper, 532 / (0.6 * 79), false},
      {{79, 63}, a4_paper, 515 / (0.6 * 79), false},
      // Narrow and short: the largest size.
      {{40, 30}, letter_paper, 12, false},
      // Tall: the height bounds it, (792 - 80) / 100.
      {{40, 100}, letter_paper, 7.12, false},
      // Wide: on its side, the height (612 - 80) / 63 bounds it.
      {{140, 63}, letter_paper, 532.0 / 63, true},
      // Short lines of a short page fit larger across the long side.
      {{79, 19}, letter_paper, 12, true},
      // Equal either way: upright.
      {{0, 0}, letter_paper, 12, false},
  };
  for (const auto& c : cases) {
    const page_setting setting = choose_setting(c.extent, c.paper);
    EXPECT_NEAR(c.size, setting.size, 1e-9) << c.extent.columns << "x" << c.extent.rows;
    EXPECT_EQ(c.landscape, setting.landscape) << c.extent.columns << "x" << c.extent.rows;
  }
  // Where the two meet: landscape from the first width at which the upright type is smaller
  // than the 532 / 63 points a full page gets on its side.
  const double on_side = 532.0 / 63;
  for (std::size_t columns = 100; columns <= 110; ++columns) {
    const bool wider = 532 / (0.6 * static_cast<double>(columns)) < on_side;
    EXPECT_EQ(wider, choose_setting({columns, 63}, letter_paper).landscape) << columns;
  }
}

}  // namespace
}  // namespace guideprint::pdf
