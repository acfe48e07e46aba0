#include "pdf/sheet_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_diff.h"
#include "sheet_printers.h"

namespace guideprint::pdf {

namespace {

// Where a label's bytes stand: the sheet and row from their own offset, the columns from the
// row laid out; a form feed in the label carries the rest to the next sheet.
TEST(PlaceLabel, FindsTheSheetRowAndColumnsOfTheBytes) {
  // t CR LF | FF | CR LF row1 CR LF xx | FF | yy G BS G o BS o CR LF | FF
  const std::string document = "t\r\n\f\r\nrow1\r\nxx\fyy G\bGo\bo\r\n\f";
  // FF | CR LF BS A BS A CR LF | FF
  const std::string backspaced = "\f\r\n\bA\bA\r\n\f";
  const std::string blanks = "\f\r\n ab   _\b \r\n\f";
  const struct {
    std::string name;
    const std::string& document;
    std::uint64_t begin, end;
    std::vector<label_place> places;
  } cases[] = {
      {"a bold label after a form feed in its line", document, 18, 24, {{2, 0, {3, 5}}}},
      {"a label before the form feed", document, 12, 14, {{1, 2, {0, 2}}}},
      {"a label across the form feed", document, 12, 19, {{1, 2, {0, 2}}, {2, 0, {0, 4}}}},
      {"the title page", document, 0, 1, {{0, 0, {0, 1}}}},
      {"only the form feed", document, 14, 15, {}},
      {"a label that begins with the form feed", document, 14, 19, {{2, 0, {0, 4}}}},
      {"an empty label", document, 18, 18, {}},
      {"after the last form feed", document, 27, 30, {}},
      {"a backspace before the label", backspaced, 4, 7, {{1, 1, {0, 1}}}},
      {"the backspace in the label", backspaced, 3, 7, {{1, 1, {0, 1}}}},
      {"the backspace alone", backspaced, 3, 4, {}},
      // FF | CR LF " ab" three spaces "_ BS space" CR LF | FF
      {"blanks after the label's letters are left out", blanks, 3, 9, {{1, 1, {0, 3}}}},
      {"an underlined blank is inked", blanks, 3, 12, {{1, 1, {0, 7}}}},
      {"a label of blanks alone keeps them: a blank button", blanks, 6, 9, {{1, 1, {3, 6}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.places, place_label(c.document, split_sheets(c.document), c.begin, c.end))
        << c.name;
  }
  // A box behind characters takes in the blanks after them too.
  EXPECT_EQ((std::vector<label_place>{{1, 1, {0, 6}}}),
            place_label(blanks, split_sheets(blanks), 3, 9, trailing_blanks::kept));
  EXPECT_EQ((std::vector<label_place>{{1, 1, {0, 3}}}),
            place_label(blanks, split_sheets(blanks), 3, 9, trailing_blanks::dropped));
}

// Which sheet opens which page: a page's form feed begins its sheet; form feeds of the guide's
// own text begin sheets of no page.
TEST(MatchPages, PairsEachPageWithTheSheetItsFormFeedBegins) {
  const std::string document = "title\r\n\f\r\n\f\r\nP1\r\nx\fy\r\n\f\r\nP2\r\n\f";
  const sheet_pages pages = match_pages(split_sheets(document), {10, 22});
  EXPECT_EQ((std::vector<std::uint64_t>{0, 0, 1, 0, 2}), pages.page_of_sheet);
  EXPECT_EQ((std::vector<std::size_t>{2, 4}), pages.sheet_of_page);
  EXPECT_EQ(2u, pages.first_page_sheet);
}

// The labels: i, ii, ... for the title page, the page numbers, n.1, n.2, ... after page n for
// the sheets a form feed of the text begins, and a new run wherever the pages jump.
TEST(PageLabels, NumbersTitlePagesAndFormFeedsApart) {
  sheet_pages pages;
  pages.page_of_sheet = {0, 0, 1, 2, 0, 0, 3, 5};
  pages.first_page_sheet = 2;
  const std::vector<page_label> expected = {{0, numbering::lower_roman, 1, ""},
                                            {2, numbering::decimal, 1, ""},
                                            {4, numbering::decimal, 1, "2."},
                                            {6, numbering::decimal, 3, ""},
                                            {7, numbering::decimal, 5, ""}};
  EXPECT_EQ(expected, page_labels(pages));
  EXPECT_TRUE(page_labels({}).empty());
}

// Without the title page's sheets: page 1 on the first sheet, labelled 1, every later sheet
// where it was less the sheets left out; a document with no page keeps all it has.
TEST(LeaveOutTitleSheets, StartsWithPageOne) {
  const std::string document = "title\r\n\f\r\n\f\r\nP1\r\nx\fy\r\n\f\r\nP2\r\n\f";
  std::vector<sheet_span> sheets = split_sheets(document);
  sheet_pages pages = match_pages(sheets, {10, 22});
  leave_out_title_sheets(sheets, pages);
  ASSERT_EQ(3u, sheets.size());
  EXPECT_EQ("\r\nP1\r\nx", document.substr(sheets[0].begin, sheets[0].end - sheets[0].begin));
  EXPECT_EQ((std::vector<std::uint64_t>{1, 0, 2}), pages.page_of_sheet);
  EXPECT_EQ((std::vector<std::size_t>{0, 2}), pages.sheet_of_page);
  EXPECT_EQ(0u, pages.first_page_sheet);
  const std::vector<page_label> expected = {{0, numbering::decimal, 1, ""},
                                            {1, numbering::decimal, 1, "1."},
                                            {2, numbering::decimal, 2, ""}};
  EXPECT_EQ(expected, page_labels(pages));

  std::vector<sheet_span> no_page = split_sheets("title\r\n\f\r\n\f");
  sheet_pages none = match_pages(no_page, {});
  leave_out_title_sheets(no_page, none);
  EXPECT_EQ(2u, no_page.size());
}

/// Whether `node` and the nodes below it keep to at most `most` entries or kids each, and hold
/// [first, last) in order.
bool keeps_to(const tree_node& node, std::size_t most) {
  if (node.kids.empty()) return node.last - node.first <= most;
  if (node.kids.size() > most || node.kids.front().first != node.first ||
      node.kids.back().last != node.last) {
    return false;
  }
  for (std::size_t i = 0; i < node.kids.size(); ++i) {
    if (i > 0 && node.kids[i].first != node.kids[i - 1].last) return false;
    if (!keeps_to(node.kids[i], most)) return false;
  }
  return true;
}

std::size_t depth_of(const tree_node& node) {
  return node.kids.empty() ? 0 : 1 + depth_of(node.kids.front());
}

// The trees that keep the PDF's arrays short: a leaf alone up to `most` entries, a level more
// past that and again past most times most, every node within its bounds.
TEST(BalancedTree, KeepsEveryNodeWithinItsBounds) {
  const struct {
    std::size_t count, most, depth;
  } cases[] = {{0, 4, 0},
               {1, 4, 0},
               {4, 4, 0},
               {5, 4, 1},
               {16, 4, 1},
               {17, 4, 2},
               {64, 4, 2},
               {65, 4, 3},
               {8190, 4095, 1},
               {20000, 4095, 1},
               {4095 * 4095 + 1, 4095, 2}};
  for (const auto& c : cases) {
    const tree_node tree = balanced_tree(c.count, c.most);
    EXPECT_EQ(0u, tree.first) << c.count;
    EXPECT_EQ(c.count, tree.last) << c.count;
    EXPECT_TRUE(keeps_to(tree, c.most)) << c.count;
    EXPECT_EQ(c.depth, depth_of(tree)) << c.count;
  }
  // Five entries, two to a node: three leaves, two nodes above them, the root.
  const tree_node five = {0, 5, {{0, 4, {{0, 2, {}}, {2, 4, {}}}}, {4, 5, {{4, 5, {}}}}}};
  EXPECT_EQ(five, balanced_tree(5, 2));
}

// Sheets in groups, each set for its own text: the title page's sheets, then each node's, a
// sheet begun by a form feed of its text among them; a wide node alone on its side. Each block
// stands at the top margin, centred across.
TEST(GroupSheets, SetsEachNodeForItsOwnText) {
  // title | back of the title page | page 1: node A | page 2: node B, 120 columns | page 3:
  // node C, and a sheet of its own text's form feed
  const std::string document =
      "title\r\n\f\r\n\f\r\nA\r\n\f\r\n" + std::string(120, 'x') + "\r\n\f\r\nC\fmore\r\n\f";
  const std::vector<sheet_span> sheets = split_sheets(document);
  ASSERT_EQ(6u, sheets.size());
  std::vector<std::uint64_t> page_offsets;
  for (const std::size_t sheet : {2, 3, 4}) page_offsets.push_back(sheets[sheet].begin - 1);
  const sheet_pages pages = match_pages(sheets, page_offsets);
  const std::vector<sheet_group> groups =
      group_sheets(document, sheets, pages, {1, 2, 3}, {letter_paper, orientation::automatic});
  ASSERT_EQ(4u, groups.size());
  const struct {
    std::size_t first, last;
    double width, height, size, columns;
  } expected[] = {
      {0, 2, 612, 792, 532 / 47.4, 79},
      {2, 3, 612, 792, 532 / 47.4, 79},
      {3, 4, 792, 612, 532.0 / 63, 120},  // on its side: 712 / 72 across, 532 / 63 down
      {4, 6, 612, 792, 532 / 47.4, 79},
  };
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const sheet_group& group = groups[i];
    const auto& want = expected[i];
    EXPECT_EQ(want.first, group.first) << i;
    EXPECT_EQ(want.last, group.last) << i;
    EXPECT_DOUBLE_EQ(want.width, group.width) << i;
    EXPECT_DOUBLE_EQ(want.height, group.height) << i;
    EXPECT_NEAR(want.size, group.where.size, 1e-9) << i;
    EXPECT_NEAR(want.height - 40, group.where.top, 1e-9) << i;
    EXPECT_NEAR((want.width - 0.6 * want.size * want.columns) / 2, group.where.left, 1e-9) << i;
  }
  // In a font of advance 0.602 the size is 532 / (0.602 * 79), and the block fills the width
  // between the margins.
  const std::vector<sheet_group> dejavu =
      group_sheets(document,
                   sheets,
                   pages,
                   {1, 2, 3},
                   {letter_paper, orientation::automatic, &windows_1252(), 0.602});
  ASSERT_EQ(4u, dejavu.size());
  EXPECT_NEAR(532 / (0.602 * 79), dejavu[1].where.size, 1e-9);
  EXPECT_NEAR(40, dejavu[1].where.left, 1e-9);
  EXPECT_NEAR(0.602 * dejavu[1].where.size, dejavu[1].where.advance(), 1e-12);
  // Without the title sheets the first node starts on sheet 0, which opens the first group
  // and no second one.
  std::vector<sheet_span> no_titles = sheets;
  sheet_pages pages_without = pages;
  leave_out_title_sheets(no_titles, pages_without);
  const std::vector<sheet_group> untitled = group_sheets(
      document, no_titles, pages_without, {1, 2, 3}, {letter_paper, orientation::automatic});
  ASSERT_EQ(3u, untitled.size());
  EXPECT_EQ((std::vector<std::size_t>{0, 1, 2}),
            (std::vector<std::size_t>{untitled[0].first, untitled[1].first, untitled[2].first}));
  // Forced upright, the wide node is set smaller: 532 / 72 across.
  const std::vector<sheet_group> upright =
      group_sheets(document, sheets, pages, {1, 2, 3}, {letter_paper, orientation::portrait});
  ASSERT_EQ(4u, upright.size());
  EXPECT_DOUBLE_EQ(612, upright[2].width);
  EXPECT_NEAR(532.0 / 72, upright[2].where.size, 1e-9);
}

// Underline runs: each run of underlined cells once, an underlined tab whole.
TEST(UnderlinedRuns, TakesEachRunOfUnderlinedCells) {
  const struct {
    std::string line;
    std::vector<column_span> runs;
  } cases[] = {
      {"plain", {}},
      {"_\ba_\bb c_\bd", {{0, 2}, {4, 5}}},
      {"_\b\tX", {{0, 8}}},
      {"x_", {}},
  };
  for (const auto& c : cases) {
    row_cells row;
    lay_out_row(c.line, row);
    EXPECT_EQ(c.runs, underlined_runs(row)) << test_support::escaped(c.line);
  }
}

// Boxes on the paper, in points: a row is the size high, a column 0.6 of it wide.
TEST(Boxes, StandOnTheirRowsAndColumns) {
  const sheet_geometry where{10, 40, 700};
  const box link = cells_box(where, 2, {3, 5});
  EXPECT_DOUBLE_EQ(58, link.left);
  EXPECT_DOUBLE_EQ(670, link.bottom);
  EXPECT_DOUBLE_EQ(70, link.right);
  EXPECT_DOUBLE_EQ(680, link.top);
  const box rule = underline_box(where, 0, {0, 2});
  EXPECT_DOUBLE_EQ(40, rule.left);
  EXPECT_DOUBLE_EQ(690.8, rule.bottom);
  EXPECT_DOUBLE_EQ(52, rule.right);
  EXPECT_DOUBLE_EQ(691.3, rule.top);
}

// A picture fills the rows below the text (10-point rows from 800: from row 4, the page's last
// row 62, y 760 to 170) and 79
// columns (x 40 to 514) as far as its wider or its higher side allows, its pixels' aspect
// kept, centred across at the top; a small one no more than 3 points a pixel.
TEST(PictureBox, FitsThePictureInTheBodyWithoutDistortion) {
  sheet_geometry where;
  where.size = 10;
  where.left = 40;
  where.top = 800;
  struct test_case {
    const char* name;
    std::uint32_t width, height, aspect_x, aspect_y;
    box expected;
  };
  const test_case cases[] = {
      {"wide: as wide as the body", 320, 200, 1, 1, {40, 463.75, 514, 760}},
      {"high: as high as the body", 100, 1000, 1, 1, {247.5, 170, 306.5, 760}},
      {"small: 3 points a pixel", 10, 10, 1, 1, {262, 730, 292, 760}},
      {"pixels twice as wide", 100, 100, 2, 1, {40, 523, 514, 760}},
      {"pixels twice as high", 100, 100, 1, 2, {202, 460, 352, 760}},
  };
  for (const test_case& c : cases) {
    const box placed = picture_box(where, 4, 79, c.width, c.height, c.aspect_x, c.aspect_y);
    EXPECT_DOUBLE_EQ(c.expected.left, placed.left) << c.name;
    EXPECT_DOUBLE_EQ(c.expected.bottom, placed.bottom) << c.name;
    EXPECT_DOUBLE_EQ(c.expected.right, placed.right) << c.name;
    EXPECT_DOUBLE_EQ(c.expected.top, placed.top) << c.name;
  }
  // Below rows of text: from row 9 (y 710), 540 points high at most.
  const box lower = picture_box(where, 9, 79, 100, 1000, 1, 1);
  EXPECT_DOUBLE_EQ(710, lower.top);
  EXPECT_DOUBLE_EQ(170, lower.bottom);
  EXPECT_DOUBLE_EQ(54, lower.right - lower.left);
}

}  // namespace
}  // namespace guideprint::pdf
