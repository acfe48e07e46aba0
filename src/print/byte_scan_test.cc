#include "print/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_diff.h"

namespace guideprint {
namespace {

/// The bit of each position in `positions`.
std::uint64_t bits(const std::vector<int>& positions) {
  std::uint64_t mask = 0;
  for (const int at : positions) mask |= std::uint64_t{1} << at;
  return mask;
}

#ifdef GUIDEPRINT_X86_64
__attribute__((target("avx2"))) byte_masks classify_wide_here(const char* bytes, char a, char b) {
  return classify_wide(bytes, a, b);
}
#endif

/// The classify functions this processor can run.
std::vector<byte_masks (*)(const char*, char, char)> classifiers() {
  std::vector<byte_masks (*)(const char*, char, char)> all = {classify};
#ifdef GUIDEPRINT_X86_64
  if (processor_compares_wide) all.push_back(classify_wide_here);
#endif
  return all;
}

// Classifying 64 bytes: LF, CR and the two stop bytes anywhere, the edges of the sixteen- and
// 32-byte parts included; bytes that differ from them only in the high bit are none of them.
TEST(Classify, MarksLineFeedsAndStopBytes) {
  const struct {
    std::vector<int> line_feeds;
    std::vector<int> carriage_returns;
    std::vector<int> a;
    std::vector<int> b;
  } cases[] = {
      {{}, {}, {}, {}},
      {{0, 15, 16, 63}, {14, 17, 62}, {31, 32}, {47, 48}},
      {{1, 2, 3}, {4}, {63}, {0}},
  };
  for (const auto& c : cases) {
    std::string bytes(64, 'x');
    bytes[5] = static_cast<char>(LF | 0x80);
    bytes[6] = static_cast<char>('@' | 0x80);
    bytes[7] = static_cast<char>(CR | 0x80);
    for (const int at : c.line_feeds) bytes[static_cast<std::size_t>(at)] = LF;
    for (const int at : c.carriage_returns) bytes[static_cast<std::size_t>(at)] = CR;
    for (const int at : c.a) bytes[static_cast<std::size_t>(at)] = '@';
    for (const int at : c.b) bytes[static_cast<std::size_t>(at)] = '\\';
    for (const auto classify_block : classifiers()) {
      const byte_masks masks = classify_block(bytes.data(), '@', '\\');
      EXPECT_EQ(bits(c.line_feeds), masks.line_feeds) << test_support::escaped(bytes);
      EXPECT_EQ(bits(c.carriage_returns), masks.carriage_returns) << test_support::escaped(bytes);
      EXPECT_EQ(bits(c.a) | bits(c.b), masks.stops) << test_support::escaped(bytes);
    }
  }
  for (const auto classify_block : classifiers()) {
    EXPECT_EQ(~std::uint64_t{0}, classify_block(std::string(64, LF).data(), '@', '\\').line_feeds);
  }
}

}  // namespace
}  // namespace guideprint
