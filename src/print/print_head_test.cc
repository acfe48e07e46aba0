#include "print/print_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_diff.h"

namespace guideprint {
namespace {

/// The cells each byte of `line` strikes, as "first-last" (a backspace's empty span too), and
/// the row's width after the last byte.
std::string strikes_of(std::string_view line) {
  print_head head;
  std::string strikes;
  for (const char byte : line) {
    const column_span span = head.strike(byte);
    strikes += std::to_string(span.first) + "-" + std::to_string(span.last) + " ";
  }
  return strikes + "width " + std::to_string(head.width());
}

// Where each byte strikes: one cell each, a backspace back one (never before column 0, never
// twice in a row), a tab on to the next multiple of 8, from the cell a backspace went back to.
TEST(PrintHead, StrikesEachByteWhereAPrinterWould) {
  const struct {
    std::string name;
    std::string line;
    std::string strikes;
  } cases[] = {
      {"nothing", "", "width 0"},
      {"plain characters", "ab", "0-1 1-2 width 2"},
      {"bold by overstrike", "a\ba", "0-1 1-1 0-1 width 1"},
      {"underline, then on", "_\bxy", "0-1 1-1 0-1 1-2 width 2"},
      {"a backspace at column 0 goes nowhere", "\bx", "0-0 0-1 width 1"},
      {"two backspaces go back once", "ab\b\bc", "0-1 1-2 2-2 2-2 1-2 width 2"},
      {"a tab from column 0", "\tx", "0-8 8-9 width 9"},
      {"a tab from column 7 and from 8",
       "1234567\t\t",
       "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-16 width 16"},
      {"a tab struck over a cell starts there",
       "abcdefgh\b\t",
       "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-8 7-8 width 8"},
      {"an underlined tab", "_\b\t", "0-1 1-1 0-8 width 8"},
      {"a tab over a tab", "\t\b\t", "0-8 8-8 7-8 width 8"},
      {"control bytes take a cell", std::string("\0\x1b", 2), "0-1 1-2 width 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.strikes, strikes_of(c.line)) << c.name << ": " << test_support::escaped(c.line);
  }
}

}  // namespace
}  // namespace guideprint
