#include "print/dos_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"

namespace guideprint {
namespace {

using test_support::same_bytes;

std::string through_output(std::string_view text) {
  string_sink sink;
  dos_output output(sink);
  output.write(text);
  EXPECT_TRUE(output.flush());
  return sink.bytes;
}

// Line ends: every LF gains a CR before it; every other byte, FF, BS, NUL and high bytes
// included, passes unchanged.
TEST(DosOutput, TurnsEveryLineFeedIntoCarriageReturnLineFeed) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\n", "\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n\n", "\r\n\r\n\r\n"},
      {"\f\n", "\f\r\n"},
      {"x\bx_\by", "x\bx_\by"},
      {std::string_view("a\0b\n", 4), std::string_view("a\0b\r\n", 5)},
      {"\xe4\xf6\xfc\xff", "\xe4\xf6\xfc\xff"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_bytes(c.expected, through_output(c.text))) << test_support::escaped(c.text);
  }
}

TEST(DosOutput, SpacesAndLineEndsInAnyCount) {
  string_sink sink;
  dos_output output(sink);
  output.write_spaces(0);
  output.write_spaces(200);
  output.write_line_ends(0);
  output.write_line_ends(37);
  ASSERT_TRUE(output.flush());
  EXPECT_TRUE(same_bytes(std::string(200, ' ') + test_support::repeated("\r\n", 37), sink.bytes));
}

// Writes larger than a block, and a CR LF that straddles the block's end, arrive whole.
TEST(DosOutput, KeepsEveryByteAcrossBlocks) {
  std::string text;
  std::string expected;
  for (int i = 0; text.size() < 3 * dos_output::block_size; ++i) {
    const std::string piece(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    text += piece + "\n";
    expected += piece + "\r\n";
  }
  string_sink sink;
  dos_output output(sink);
  output.write(text);
  ASSERT_TRUE(output.flush());
  EXPECT_TRUE(same_bytes(expected, sink.bytes));
}

class failing_sink final : public byte_sink {
 public:
  int write(const char*, std::size_t) override {
    ++calls;
    return ENOSPC;
  }
  int calls = 0;
};

// A failed write is kept: flush reports it, nothing more is sent, the errno value is kept.
TEST(DosOutput, KeepsTheFirstFailure) {
  failing_sink sink;
  dos_output output(sink);
  output.write("page\n");
  EXPECT_FALSE(output.failed());
  EXPECT_FALSE(output.flush());
  EXPECT_TRUE(output.failed());
  EXPECT_EQ(ENOSPC, output.error_number());
  output.write(std::string(3 * dos_output::block_size, 'x'));
  EXPECT_FALSE(output.flush());
  EXPECT_EQ(1, sink.calls);
}

TEST(DosOutput, FailureOfAFullBlockShowsBeforeFlush) {
  failing_sink sink;
  dos_output output(sink);
  output.write(std::string(dos_output::block_size + 1, 'x'));
  EXPECT_TRUE(output.failed());
}

}  // namespace
}  // namespace guideprint
