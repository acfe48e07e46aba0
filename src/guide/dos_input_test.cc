#include "guide/dos_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "byte_diff.h"

namespace guideprint {
namespace {

std::vector<std::string> lines_of(std::string_view bytes, std::size_t piece = SIZE_MAX) {
  memory_source source(bytes, piece);
  dos_input input(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (input.read_line(line) == read_status::line) {
    EXPECT_LE(line.size(), max_line_length);
    lines.emplace_back(line);
  }
  EXPECT_FALSE(input.failed());
  return lines;
}

using lines = std::vector<std::string>;

std::string text(std::size_t size, char c = 'x') {
  return std::string(size, c);
}

// Lines as the DOS text stream gives them: CRs dropped anywhere, 0x1A as the end of the file,
// lines cut into pieces of at most 159 characters.
TEST(DosInput, ReadsLinesInPiecesOfAtMost159Characters) {
  const struct {
    std::string name;
    std::string bytes;
    lines expected;
  } cases[] = {
      {"empty input", "", {}},
      {"one empty line", "\n", {""}},
      {"final line without LF", "a\nb", {"a", "b"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR anywhere", "a\rb\r\r\nc\r", {"ab", "c"}},
      {"lone CRs make no line", "\r\r\r", {}},
      {"0x1A ends the input",
       "a\nb\x1a"
       "c\nd\n",
       {"a", "b"}},
      {"0x1A first",
       "\x1a"
       "abc\n",
       {}},
      {"0x1A after LF", "a\n\x1a\n", {"a"}},
      {"158 characters fit with their LF", text(158) + "\nz", {text(158), "z"}},
      {"159 characters leave their LF", text(159) + "\nz", {text(159), "", "z"}},
      {"159 characters at the end", text(159), {text(159)}},
      {"170 characters", text(170) + "\n", {text(159), text(11)}},
      {"318 characters", text(318) + "\n", {text(159), text(159), ""}},
      {"CRs do not count", text(100) + "\r" + text(59) + "\n", {text(159), ""}},
      {"NUL bytes count",
       std::string(3, '\0') + text(156) + "\n",
       {std::string(3, '\0') + text(156), ""}},
      {"high bytes pass", "\xe4\xf6\xfc\n", {"\xe4\xf6\xfc"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{160}}) {
      EXPECT_EQ(c.expected, lines_of(c.bytes, piece)) << c.name << ", read in pieces of " << piece;
    }
  }
}

// Which pieces their line goes on after: those of 159 characters whose LF is not taken with
// them, however their CRs are spread, read in any pieces.
TEST(DosInput, TellsWhichPiecesAreCut) {
  const struct {
    std::string name;
    std::string bytes;
    std::string cuts;  // a letter a line: c for a cut piece, w for a whole line (or its last)
  } cases[] = {
      {"short lines", "a\nb", "ww"},
      {"158 characters and their LF", text(158) + "\n", "w"},
      {"159 characters, then their LF", text(159) + "\nz", "cww"},
      {"170 characters", text(170) + "\n", "cw"},
      {"159 characters at the end", text(159), "c"},
      {"CRs inside a long line", text(100) + "\r\r" + text(100) + "\r\n", "cw"},
      {"a CR LF after 159 characters", text(159) + "\r\n", "cw"},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {SIZE_MAX, std::size_t{7}}) {
      memory_source source(c.bytes, piece);
      dos_input input(source);
      std::string_view line;
      std::string cuts;
      while (input.read_line(line) == read_status::line) cuts += input.line_cut() ? 'c' : 'w';
      EXPECT_EQ(c.cuts, cuts) << c.name << ", read in pieces of " << piece;
    }
  }
}

// A long input, with lines long and short and CRs, crosses many blocks without a byte lost.
TEST(DosInput, LosesNothingAcrossBlocks) {
  std::string bytes;
  lines expected;
  for (std::size_t i = 0; bytes.size() < 5 * dos_input::block_size; ++i) {
    const std::string line = text(i * 37 % 400, static_cast<char>('a' + i % 26));
    bytes += line + (i % 3 == 0 ? "\r\n" : "\n");
    std::string_view rest = line;
    do {
      const std::size_t size = std::min(rest.size(), max_line_length);
      expected.emplace_back(rest.substr(0, size));
      rest.remove_prefix(size);
    } while (!rest.empty());
    if (line.size() % max_line_length == 0 && !line.empty()) expected.emplace_back();
  }
  EXPECT_EQ(expected, lines_of(bytes));
  EXPECT_EQ(expected, lines_of(bytes, 4093));
}

// One line of many megabytes without any LF becomes pieces in the fixed block.
TEST(DosInput, SplitsAHugeLineWithoutGrowing) {
  const std::string bytes(3 * dos_input::block_size + 5, 'q');
  const lines result = lines_of(bytes, 1000);
  ASSERT_EQ(bytes.size() / max_line_length + 1, result.size());
  EXPECT_EQ(text(bytes.size() % max_line_length, 'q'), result.back());
}

class broken_source final : public byte_source {
 public:
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    if (served) {
      errno = EIO;
      return -1;
    }
    served = true;
    const std::string_view first = "one\ntwo";
    const std::size_t count = std::min(capacity, first.size());
    first.copy(buffer, count);
    return static_cast<std::ptrdiff_t>(count);
  }
  bool served = false;
};

// A failing read is reported as an error, not as the end of the input, and stays reported.
TEST(DosInput, ReportsAFailedRead) {
  broken_source source;
  dos_input input(source);
  std::string_view line;
  ASSERT_EQ(read_status::line, input.read_line(line));
  EXPECT_EQ("one", line);
  EXPECT_EQ(read_status::error, input.read_line(line));
  EXPECT_TRUE(input.failed());
  EXPECT_EQ(EIO, input.error_number());
  EXPECT_EQ(read_status::error, input.read_line(line));
}

}  // namespace
}  // namespace guideprint

namespace guideprint {
namespace {

// CRs in every arrangement (alone, in pairs, in long runs, at block edges, before LF or not, in
// lines short and long) are dropped exactly: the lines equal those of the same bytes with the
// CRs removed beforehand.
TEST(DosInput, DropsCarriageReturnsInAnyArrangement) {
  std::uint32_t state = 2026;
  const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const std::size_t size = next() % 5000;
    const unsigned cr_share = next() % 8;  // from no CRs at all to nearly half of the bytes
    const unsigned line_length = 1 + next() % 400;  // lines of about this many bytes
    while (bytes.size() < size) {
      const unsigned roll = next() % 16;
      const bool line_end = next() % line_length == 0;
      bytes += roll < cr_share ? '\r' : line_end ? '\n' : static_cast<char>('a' + roll);
    }
    std::string without;
    for (const char c : bytes) {
      if (c != '\r') without += c;
    }
    EXPECT_EQ(lines_of(without), lines_of(bytes)) << "round " << round;
    EXPECT_EQ(lines_of(without), lines_of(bytes, 37)) << "round " << round;
  }
}

}  // namespace
}  // namespace guideprint
