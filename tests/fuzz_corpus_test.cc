// Replays the fuzzer's seed corpus and the inputs it once found (fuzz/regressions), checking
// the properties every conversion must have. Built with the sanitizers, CI also sees here any
// memory or undefined-behaviour fault those inputs once caused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"
#include "guide_properties.h"
#ifdef GUIDEPRINT_PDF
#include "archive_properties.h"
#include "pdf_properties.h"
#include "picture_properties.h"
#endif

namespace guideprint::test_support {
namespace {

TEST(FuzzCorpus, EveryKeptInputHasTheProperties) {
  std::size_t replayed = 0;
  for (const char* folder : {"fuzz/corpus", "fuzz/regressions"}) {
    const std::filesystem::path path = std::filesystem::path(GUIDEPRINT_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string guide{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
      const char* broken = fuzzing::check_guide_properties(guide);
      EXPECT_EQ(nullptr, broken) << entry.path() << ": " << (broken ? broken : "");
#ifdef GUIDEPRINT_PDF
      // The PDF path, the kept input read in each encoding, as the printer's pages and in the
      // reading layout, with and without the title pages.
      for (const char encoding : {'\0', '\1', '\2', '\3', '\x80', '\x81', '\xA2', '\xA3'}) {
        broken = fuzzing::check_pdf_properties(encoding + guide);
        EXPECT_EQ(nullptr, broken) << entry.path() << ", PDF: " << (broken ? broken : "");
      }
#endif
      ++replayed;
    }
  }
  EXPECT_GE(replayed, 5u);
}

#ifdef GUIDEPRINT_PDF
/// Checks each file of the folder `folder` (of the sources) by `check`, whole and cut short at
/// every `step`th byte; the number of files.
std::size_t replay_cut(const char* folder,
                       std::size_t step,
                       const char* (*check)(std::string_view input)) {
  std::size_t replayed = 0;
  const std::filesystem::path path = std::filesystem::path(GUIDEPRINT_SOURCE_DIR) / folder;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (std::size_t size = input.size(); size > 0; size = size > step ? size - step : 0) {
      const char* broken = check(std::string_view(input).substr(0, size));
      EXPECT_EQ(nullptr, broken) << entry.path() << " cut to " << size << ": "
                                 << (broken ? broken : "");
    }
    ++replayed;
  }
  return replayed;
}

// The picture fuzzer's seed corpus, a picture of each kind and way of packing, and what it
// once found; the archive fuzzer's, an archive of each method and header level and what it
// found.
TEST(FuzzCorpus, EveryKeptPictureAndArchiveHasTheProperties) {
  EXPECT_GE(replay_cut("fuzz/pictures", 97, fuzzing::check_picture_properties), 8u);
  EXPECT_GE(replay_cut("fuzz/archives", 61, fuzzing::check_archive_properties), 9u);
}
#endif

// Inputs that stress the checks themselves: FF bytes in titles and text, a long bold run.
TEST(FuzzCorpus, PropertiesHoldForTheTrickyCases) {
  const std::string cases[] = {
      "",
      "@node x\n",
      "@author \"\f\"\n@node x\n",
      "@node x \"\f\"\nbody \f with a form feed\n" + repeated("line\n", 200),
      "@node x\n@{b}" + std::string(1000, 'b') + "\n",
  };
  for (const auto& guide : cases) {
    const char* broken = fuzzing::check_guide_properties(guide);
    EXPECT_EQ(nullptr, broken) << escaped(guide) << ": " << (broken ? broken : "");
  }
}

}  // namespace
}  // namespace guideprint::test_support
