#include "print/overstrike.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"

namespace guideprint {
namespace {

std::string looking(const std::string& text, text_look look) {
  const std::string padded = text + std::string(15, '#');  // the bytes it may read past the text
  std::string out(3 * text.size() + overstrike_slack, '#');
  char* const end =
      write_overstruck(out.data(), std::string_view(padded).substr(0, text.size()), look);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

// Every length up to 70 (the sixteen-at-a-time path and the one-at-a-time rest meet at each
// multiple of sixteen), every character different from its neighbours, high bytes and NUL too.
TEST(WriteOverstruck, WritesEachCharacterBareBoldOrUnderlined) {
  for (std::size_t size = 0; size <= 70; ++size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>((i * 37 + size) % 256);
    EXPECT_TRUE(test_support::same_bytes(text, looking(text, text_look::bare))) << size;
    EXPECT_TRUE(test_support::same_bytes(test_support::bold(text), looking(text, text_look::bold)))
        << size;
    EXPECT_TRUE(test_support::same_bytes(test_support::underlined(text),
                                         looking(text, text_look::underline)))
        << size;
  }
}

}  // namespace
}  // namespace guideprint
