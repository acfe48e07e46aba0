/*
 * Runs whole front matters through write_title_page_line and compares the bytes that reach a
 * string sink with the expected page. Each case gets its own title_page and writer, so nothing
 * carries over to the next, while the lines inside a case share their state. The layout stays at
 * its default, printer_pieces, so the folding of the reading layout is not exercised here.
 */
#include "guide/title_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_diff.h"
#include "expected_bytes.h"

namespace guideprint {
namespace {

using test_support::dos;
using test_support::same_bytes;

std::string title_page_of(const std::vector<std::string>& lines) {
  string_sink sink;
  dos_output output(sink);
  page_writer page(output);
  title_page state;
  // One state serves all the lines of a case, so a fence opened by one remark still holds when the
  // next comes.
  for (const auto& line : lines) write_title_page_line(state, page, line);
  // The output is flushed before the sink is read, so that bytes it may still hold are in the
  // result.
  EXPECT_TRUE(output.flush());
  EXPECT_EQ(0, page.line_on_page) << "title-page lines are not counted";
  return sink.bytes;
}

std::string empty_lines(std::size_t count) {
  return std::string(count, '\n');
}
// The cases below indent by (79 - length) / 2, rounded down: the 10 letters of Test Guide give 34
// and an empty text gives 39. A text of 78 gives 0, and one of 80 goes out whole with no indent.
std::string spaces(std::size_t count) {
  return std::string(count, ' ');
}

// Front matters and the title pages they give.
TEST(WriteTitlePageLine, BuildsTheTitlePage) {
  // The first case reads as 10 empty lines, the name, 5 empty lines, the author, 10 empty lines,
  // then the one remark between the fences. Blocks follow the order of the lines, so an author
  // placed first is written first.
  const struct {
    std::string name;
    std::vector<std::string> lines;
    // Line ends stand here as a bare \n; the loop passes the text through dos before comparing it.
    std::string expected;
  } cases[] = {
      {"the six-line example",
       {"@database \"Test Guide\"",
        "@author \"Jane Doe\"",
        "@remark -*-",
        "@remark Version 1.0",
        "@remark -*-",
        "@remark hidden"},
       empty_lines(10) + spaces(34) + "Test Guide\n" + empty_lines(5) + spaces(35) + "Jane Doe\n" +
           empty_lines(10) + spaces(34) + "Version 1.0\n"},
      {"unquoted arguments",
       {"@database Test Guide", "@author Jane Doe"},
       empty_lines(10) + spaces(34) + "Test Guide\n" + empty_lines(5) + spaces(35) + "Jane Doe\n" +
           empty_lines(10)},
      {"the closing quote is simply the last character",
       {"@database \"Guide\" ", "@author \"Jane"},
       empty_lines(10) + spaces(36) + "Guide\"\n" + empty_lines(5) + spaces(38) + "Jan\n" +
           empty_lines(10)},
      {"a quote that ends the line gives an empty text",
       {"@database \"", "@author \""},
       empty_lines(10) + spaces(39) + "\n" + empty_lines(5) + spaces(39) + "\n" + empty_lines(10)},
      {"a command word and its space alone", {"@author "}, spaces(39) + "\n" + empty_lines(10)},
      {"every matching line writes its block, in guide order",
       {"@author A", "@database B", "@database C"},
       spaces(39) + "A\n" + empty_lines(10) + empty_lines(10) + spaces(39) + "B\n" +
           empty_lines(5) + empty_lines(10) + spaces(39) + "C\n" + empty_lines(5)},
      {"remarks before the first fence are dropped",
       {"@remark early", "@remark -*-", "@remark inside"},
       spaces(36) + "inside\n"},
      {"a block never closed lets every later remark through",
       {"@remark -*- begin", "@remark one", "@database X", "@remark two"},
       spaces(38) + "one\n" + empty_lines(10) + spaces(39) + "X\n" + empty_lines(5) + spaces(38) +
           "two\n"},
      {"a remark of only its command word", {"@remark -*-", "@remark "}, spaces(39) + "\n"},
      {"remarks are written unchanged, quotes included",
       {"@remark -*-", "@remark \"quoted\"  text "},
       spaces(32) + "\"quoted\"  text \n"},
      {"a long name is not centred and not cut",
       {"@database " + std::string(80, 'N'), "@author " + std::string(78, 'A')},
       empty_lines(10) + std::string(80, 'N') + "\n" + empty_lines(5) + std::string(78, 'A') +
           "\n" + empty_lines(10)},
      {"other lines write nothing",
       {"",
        "text",
        "@master x.guide",
        "@DATABASE",
        "@DATABASEX",
        "@AUTHORS Y",
        "@remark",
        "@remarks x",
        "@wordwrap",
        "@node Main \"Main\""},
       ""},
      {"fences are toggles; a remark needs the space after the command word",
       {"@remark -*-", "@remark -*-", "@remark out", "@remark -*-x", "@remark in", "@remark-*-"},
       spaces(38) + "in\n"},
      // Command words in any case: ASCII letters fold, other bytes do not.
      {"the title-page commands in capitals",
       {"@DATABASE \"Test Guide\"",
        "@Author Jane Doe",
        "@REMARK -*-",
        "@Remark Version 1.0",
        "@rEMARK -*-",
        "@REMARK hidden"},
       empty_lines(10) + spaces(34) + "Test Guide\n" + empty_lines(5) + spaces(35) + "Jane Doe\n" +
           empty_lines(10) + spaces(34) + "Version 1.0\n"},
      {"bytes from 0x80 up never fold: the command words with their high bit set",
       {"@\xe4\xe1\xf4\xe1\xe2\xe1\xf3\xe5 X",
        "@\xc1\xd5\xd4\xc8\xcf\xd2 Y",
        "@remark -*-",
        "@\xf2\xe5\xed\xe1\xf2\xeb Z"},
       ""},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the name tells
  // which it was.
  for (const auto& c : cases) {
    EXPECT_TRUE(same_bytes(dos(c.expected), title_page_of(c.lines))) << c.name;
  }
}

}  // namespace
}  // namespace guideprint
