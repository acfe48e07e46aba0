// The two ways the driver takes body lines, runs straight from the input block and one line at
// a time through the input stream, must write the same document with the same status. Every
// rule that decides how a line is written lives in one place, but the block render decides on
// its own which lines it may copy as they stand: a change to one path alone shows here.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "byte_diff.h"
#include "generated_guides.h"
#include "guide_properties.h"

namespace guideprint::test_support {
namespace {

// 240 seeded guides, 60 of them longer than the first read block, in both styles; the block
// render reads whole blocks or odd pieces, the line-by-line path small pieces.
TEST(ConversionPaths, WriteTheSameDocumentForGeneratedGuides) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (std::uint32_t seed = 0; seed < 240; ++seed) {
    const std::string guide = generated_guide(seed);
    bytes += guide.size();
    const std::size_t block_piece = seed % 2 == 0 ? SIZE_MAX : 1000 + seed * 7 % 3000;
    const char* broken = fuzzing::check_paths_agree(guide, block_piece, 509);
    ASSERT_EQ(nullptr, broken) << "seed " << seed << ": " << broken;
  }
  EXPECT_GT(bytes, 60u * 128 * 1024) << "the generated guides are as large as intended";
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
}

// The generator makes what the comparison needs: node lines in any case and quoted names,
// every byte value, the lengths around a piece, lone CRs.
TEST(ConversionPaths, GeneratedGuidesHoldTheAwkwardCases) {
  std::string all;
  for (std::uint32_t seed = 0; seed < 40; ++seed) all += generated_guide(seed);
  for (const std::string_view wanted :
       {"@NODE ", "@Node ", "@ENDNODE", "@node \"", "@{B}", "@{FG HIGHLIGHT}", "\r\r\n"}) {
    EXPECT_NE(std::string::npos, all.find(wanted)) << wanted;
  }
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_NE(std::string::npos, all.find(static_cast<char>(byte))) << byte;
  }
  bool long_lines[2] = {false, false};
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::size_t length = end - start - (end > start && all[end - 1] == '\r');
    long_lines[0] = long_lines[0] || (length >= 158 && length <= 160);
    long_lines[1] = long_lines[1] || (length >= 318 && length <= 320);
  }
  EXPECT_TRUE(long_lines[0] && long_lines[1]);
  EXPECT_EQ(generated_guide(7), generated_guide(7)) << "a seed makes one guide";
}

}  // namespace
}  // namespace guideprint::test_support
