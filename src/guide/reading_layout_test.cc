#include "guide/reading_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "expected_bytes.h"
#include "print/control_bytes.h"
#include "print/print_head.h"

namespace guideprint {
namespace {

using test_support::bold;
using test_support::escaped;
using test_support::underlined;

/// The rows `printed` folds into at `width` columns, as their bytes.
std::vector<std::string> rows_of(std::string_view printed, std::size_t width) {
  std::vector<row_span> rows;
  fold_rows(printed, width, rows);
  std::vector<std::string> texts;
  for (const row_span& row : rows)
    texts.emplace_back(printed.substr(row.begin, row.end - row.begin));
  return texts;
}

using rows = std::vector<std::string>;

// Where a paragraph folds, at 10 columns: before the last blanks after the row's text that
// fit, those blanks dropped; in a word longer than the row after the last character that fits;
// never between the bytes of a character; tabs and form feeds as a printer moves for them.
TEST(FoldRows, FoldsAtTheLastBlankThatFits) {
  const struct {
    std::string name;
    std::string printed;
    rows expected;
  } cases[] = {
      {"nothing is one empty row", "", {""}},
      {"a row that fits", "short", {"short"}},
      {"exactly the width", "0123456789", {"0123456789"}},
      {"at the last blank that fits", "aa bb cc dd ee", {"aa bb cc", "dd ee"}},
      {"a blank right after a full row", "0123456789 x", {"0123456789", "x"}},
      {"a run of blanks is dropped", "aaaa    bbbbbbb", {"aaaa", "bbbbbbb"}},
      {"a word longer than the row is cut", "0123456789abc", {"0123456789", "abc"}},
      {"a long word after text goes to a row of its own",
       "ab 0123456789xyz",
       {"ab", "0123456789", "xyz"}},
      {"leading blanks stay", "   aaaa bbbb", {"   aaaa", "bbbb"}},
      {"leading blanks are no place to fold", "   0123456789", {"   0123456", "789"}},
      {"trailing blanks that fit stay", "ab  ", {"ab  "}},
      {"trailing blanks past the row go", "0123456789   ", {"0123456789"}},
      {"bold text", bold("aaaa bbbb cccc"), {bold("aaaa bbbb"), bold("cccc")}},
      {"underlined text",
       underlined("aaaa bbbb cccc"),
       {underlined("aaaa bbbb"), underlined("cccc")}},
      {"a bold word is cut between characters",
       bold("0123456789abc"),
       {bold("0123456789"), bold("abc")}},
      {"emphasis changing at the fold",
       "aaaa " + bold("bbbb") + underlined(" cc"),
       {"aaaa " + bold("bbbb"), underlined("cc")}},
      {"a tab counts to the next multiple of 8", "abc\tdefghij", {"abc", "defghij"}},
      {"a tab past the row is a blank to fold at", "aaaaaaa bb\tc", {"aaaaaaa bb", "c"}},
      {"tabs widen a row of few bytes", "a\tb\tc", {"a\tb", "c"}},
      {"a form feed starts the row again from column 0",
       "aaaaaaa\fbbbbbbbb",
       {"aaaaaaa\fbbbbbbbb"}},
      {"a blank before the form feed is no place to fold after it",
       "ab cd\f0123456789x",
       {"ab cd\f0123456789", "x"}},
      {"backspaces strike over, taking no column",
       "a\bb\bc\bd0123456789",
       {"a\bb\bc\bd012345678", "9"}},
      {"a backspace that starts the row", "\b0123456789", {"\b0123456789"}},
      {"an underscore is no blank to fold at", "aaaa_bbbb_ccc", {"aaaa_bbbb_", "ccc"}},
      {"blanks wider than the row before any text", "            ab", {"          ", "ab"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, rows_of(c.printed, 10)) << c.name << ": " << escaped(c.printed);
  }
}

// The guide's no-break space is a blank to fold at, as a space is, once its byte is known.
TEST(FoldRows, FoldsAtTheNoBreakSpaceOfTheGuidesSet) {
  std::vector<row_span> found;
  const std::string no_break = "\xA0";
  // "aaaa", the no-break space, bold "bbbb" and a bold no-break space, "cc": the second row
  // starts after the bold blank, at byte 5 + 15.
  fold_rows("aaaa" + no_break + bold("bbbb" + no_break) + "cc", 10, found, '\xA0');
  EXPECT_EQ((std::vector<row_span>{{0, 5 + 12}, {5 + 15, 5 + 15 + 2}}), found);
  const std::string joined = "aaaa" + no_break + "bbbb" + no_break + "cc";
  EXPECT_EQ(rows_of(joined, 10), (rows{joined.substr(0, 10), "cc"})) << "not a blank unless known";
}

/// The width of `row` as lay_out_row would give it, a form feed starting a new row.
std::size_t widest_part(std::string_view row) {
  std::size_t widest = 0;
  print_head head;
  for (const char byte : row) {
    if (byte == FF) {
      head = print_head();
      continue;
    }
    head.strike(byte);
    widest = std::max(widest, head.width());
  }
  return widest;
}

/// Whether `at` is where a character of `printed` starts, or its end.
bool at_character_boundary(std::string_view printed, std::size_t at) {
  return at == 0 || at == printed.size() || (printed[at] != BS && printed[at - 1] != BS);
}

// Generated paragraphs of words, blanks, tabs and emphasis, folded at 79 and at 159: every row
// fits, only blanks fall between rows, a fold never splits a character, and a row after the
// first starts with text.
TEST(FoldRows, KeepsEveryCharacterAndFitsEveryRow) {
  std::uint32_t state = 27;
  const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::string printed;
    const std::size_t words = next() % 120;
    for (std::size_t w = 0; w < words; ++w) {
      std::string word(1 + next() % (next() % 8 == 0 ? 200 : 12), static_cast<char>('a' + w % 26));
      const unsigned look = next() % 4;
      printed += look == 0 ? bold(word) : look == 1 ? underlined(word) : word;
      const unsigned gap = next() % 11;
      // Blanks of every kind, a letter struck over by a blank after two backspaces among them.
      printed += gap < 6 ? " " : gap < 8 ? "\t" : gap < 9 ? bold(" ") : gap < 10 ? "   " : "q\b\b ";
    }
    for (const std::size_t width : {wrapped_width, widest_row}) {
      std::vector<row_span> found;
      fold_rows(printed, width, found);
      ASSERT_FALSE(found.empty());
      std::size_t before = 0;
      for (std::size_t i = 0; i < found.size(); ++i) {
        const row_span row = found[i];
        const std::string where = "round " + std::to_string(round) + ", row " + std::to_string(i);
        ASSERT_LE(before, row.begin) << where;
        ASSERT_LE(row.begin, row.end) << where;
        for (std::size_t b = before; b < row.begin; ++b) {
          EXPECT_TRUE(printed[b] == ' ' || printed[b] == '\t' || printed[b] == BS) << where;
        }
        const std::string_view text =
            std::string_view(printed).substr(row.begin, row.end - row.begin);
        EXPECT_LE(widest_part(text), width) << where << ": " << escaped(text);
        EXPECT_TRUE(at_character_boundary(printed, row.begin)) << where;
        EXPECT_TRUE(at_character_boundary(printed, row.end)) << where;
        if (i > 0) {
          EXPECT_TRUE(!text.empty() && text[0] != ' ' && text[0] != '\t') << where;
        }
        before = row.end;
      }
      for (std::size_t b = before; b < printed.size(); ++b) {
        EXPECT_TRUE(printed[b] == ' ' || printed[b] == '\t' || printed[b] == BS) << round;
      }
    }
  }
}

// The wrap commands, from the line on: the later one wins, other lines change nothing.
TEST(WrappingAfter, TakesTheLaterCommand) {
  const struct {
    std::string line;
    wrapping before, after;
  } cases[] = {
      {"@wordwrap", wrapping::none, wrapping::wordwrap},
      {"@SMARTWRAP", wrapping::wordwrap, wrapping::smartwrap},
      {"@WordWrap \tx", wrapping::smartwrap, wrapping::wordwrap},
      {"@smartwrap\t", wrapping::none, wrapping::smartwrap},
      {"@toc Main", wrapping::smartwrap, wrapping::smartwrap},
      {"@wordwrapping", wrapping::none, wrapping::none},
      {" @wordwrap", wrapping::none, wrapping::none},
      {"@smartwra", wrapping::wordwrap, wrapping::wordwrap},
      {"", wrapping::wordwrap, wrapping::wordwrap},
  };
  for (const auto& c : cases) EXPECT_EQ(c.after, wrapping_after(c.line, c.before)) << c.line;
  EXPECT_EQ(wrapped_width, row_width(wrapping::smartwrap));
  EXPECT_EQ(widest_row, row_width(wrapping::none));
}

}  // namespace
}  // namespace guideprint
