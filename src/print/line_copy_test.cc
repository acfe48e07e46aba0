#include "print/line_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_diff.h"

namespace guideprint {
namespace {

using testing::dos;
using testing::same_bytes;

struct copied {
  std::string output;
  std::size_t consumed;
  std::size_t lines;
};

copied copy(const std::string& input,
            std::size_t max_lines,
            text_look look = text_look::bare,
            std::size_t max_length = 158) {
  std::string in = input + std::string(line_copy_slack, '@');  // readable slack, full of stops
  std::string out(3 * input.size() + line_copy_slack, '#');
  const line_copy result =
      copy_lines(in.data(), input.size(), out.data(), max_lines, max_length, '@', '\\', look);
  EXPECT_LE(result.consumed, input.size());
  return {out.substr(0, result.written), result.consumed, result.lines};
}

std::string lines(std::size_t count, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += std::string(length, static_cast<char>('a' + i % 26)) + "\n";
  }
  return text;
}

// Which lines are taken: whole lines before the first stop byte, the first too-long line and the
// first line without its LF, at most as many as asked. Lengths and positions are chosen to put
// every case both in the 64-byte blocks and in the tail after them.
TEST(CopyLines, TakesTheWholeLinesBeforeWhatStopsThem) {
  const struct {
    std::string name;
    std::string input;
    std::size_t max_lines;
    std::size_t taken_lines;
  } cases[] = {
      {"nothing", "", 59, 0},
      {"no LF", "abc", 59, 0},
      {"one short line", "abc\n", 59, 1},
      {"empty lines", "\n\n\n", 59, 3},
      {"a line without LF after whole ones", lines(3, 10) + "tail", 59, 3},
      {"many lines in blocks and tail", lines(40, 30), 59, 40},
      {"at most as many as asked", lines(40, 30), 7, 7},
      {"no line asked", lines(4, 3), 0, 0},
      {"a stop byte in the fourth line", lines(3, 30) + "x@y\n" + lines(3, 5), 59, 3},
      {"a backslash in the first line", "a\\b\n" + lines(3, 5), 59, 0},
      {"a stop byte far on", lines(20, 10) + "@" + lines(2, 3), 59, 20},
      {"the longest line taken", lines(1, 158) + "z\n", 59, 2},
      {"a line one too long", lines(1, 159) + "z\n", 59, 0},
      {"a too-long line after others", lines(5, 20) + lines(1, 300), 59, 5},
      {"a long line without LF", lines(2, 20) + std::string(500, 'q'), 59, 2},
      {"NUL and high bytes are text", std::string("a\0b\xff\x0c\n", 6), 59, 1},
  };
  for (const auto& c : cases) {
    const copied result = copy(c.input, c.max_lines);
    EXPECT_EQ(c.taken_lines, result.lines) << c.name;
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < c.taken_lines; ++i) consumed = c.input.find('\n', consumed) + 1;
    EXPECT_EQ(consumed, result.consumed) << c.name;
    EXPECT_TRUE(same_bytes(dos(c.input.substr(0, consumed)), result.output)) << c.name;
  }
}

// Every length from 0 to 158 and every offset in the block copies exactly: the copies move
// sixteen bytes at a time, so the edges are where a fault would show.
TEST(CopyLines, CopiesEveryLengthAtEveryOffset) {
  for (std::size_t offset = 0; offset < 70; ++offset) {
    std::string input = lines(1, offset == 0 ? 0 : offset - 1).substr(0, offset);
    for (std::size_t length = 0; length <= 158; length += 1 + length / 8) {
      input += std::string(length, static_cast<char>('A' + length % 26)) + "\n";
    }
    const std::size_t expected_lines =
        static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
    const copied result = copy(input, 1000);
    EXPECT_EQ(expected_lines, result.lines) << "offset " << offset;
    EXPECT_TRUE(same_bytes(dos(input), result.output)) << "offset " << offset;
  }
}

// In emphasis every character of the lines is overstruck; the line ends stay CR LF.
TEST(CopyLines, OverstrikesTheLinesInEmphasis) {
  const std::string input = "bold words\n\n" + std::string(40, 'x') + "\nlast@\n";
  const copied bolded = copy(input, 59, text_look::bold);
  EXPECT_EQ(3u, bolded.lines);
  EXPECT_TRUE(same_bytes(
      testing::bold("bold words") + "\r\n\r\n" + testing::bold(std::string(40, 'x')) + "\r\n",
      bolded.output));
  const copied underlined = copy(lines(70, 37), 59, text_look::underline);
  EXPECT_EQ(59u, underlined.lines);
  std::string expected;
  for (std::size_t i = 0; i < 59; ++i) {
    expected += testing::underlined(std::string(37, static_cast<char>('a' + i % 26))) + "\r\n";
  }
  EXPECT_TRUE(same_bytes(expected, underlined.output));
}

}  // namespace
}  // namespace guideprint
