#include "pdf/text_encoding.h"

#include <gtest/gtest.h>

#include "byte_diff.h"

namespace guideprint::pdf {
namespace {

// Which guides are taken for UTF-8: valid, with at least one sequence of more than one byte.
TEST(LooksLikeUtf8, WantsValidMultiByteText) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", false},
      {"plain ASCII", false},
      {"Caf\xc3\xa9", true},
      {"Caf\xe9", false},           // Latin-1
      {"\xe2\x82\xac", true},       // the euro sign
      {"\xf0\x9f\x98\x80", true},   // four bytes
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3\xa9\xe9", false},      // UTF-8, then a Latin-1 byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, looks_like_utf8(c.bytes)) << test_support::escaped(c.bytes);
  }
}

// UTF-8 to Windows-1252: its letters kept, the rest "?" and counted; Latin-1 as it is.
TEST(DecodeGuide, GivesWindows1252) {
  const struct {
    std::string guide;
    guide_encoding encoding;
    std::string text;
    std::size_t replaced;
  } cases[] = {
      {"Caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d",
       guide_encoding::automatic,
       "Caf\xe9 \x80 \x93q\x94",
       0},
      {"\xef\xbb\xbf"
       "a\xc3\xa4",
       guide_encoding::automatic,
       "a\xe4",
       0},
      {"\xe4\xb8\xad \xc3\xa9", guide_encoding::automatic, "? \xe9", 1},
      {"\xc2\x85", guide_encoding::utf8, "?", 1},  // U+0085 is no letter of Windows-1252
      {"Caf\xe9", guide_encoding::automatic, "Caf\xe9", 0},
      {"Caf\xe9", guide_encoding::utf8, "Caf?", 1},
      {"Caf\xc3\xa9", guide_encoding::latin1, "Caf\xc3\xa9", 0},
      {"a?b", guide_encoding::utf8, "a?b", 0},
      // Sequences that are not UTF-8 are rejected byte by byte: overlong forms of "/" in two
      // and three bytes, a surrogate, a code above U+10FFFF.
      {"\xc0\xaf.", guide_encoding::utf8, "??.", 2},
      {"\xe0\x80\xaf.", guide_encoding::utf8, "???.", 3},
      {"\xed\xa0\x80.", guide_encoding::utf8, "???.", 3},
      {"\xf4\x90\x80\x80.", guide_encoding::utf8, "????.", 4},
  };
  for (const auto& c : cases) {
    const decoded_guide decoded = decode_guide(c.guide, c.encoding);
    EXPECT_EQ(c.text, decoded.text) << test_support::escaped(c.guide);
    EXPECT_EQ(c.replaced, decoded.replaced) << test_support::escaped(c.guide);
  }
}

TEST(WindowsToUtf8, GivesEveryLetterItsCodePoint) {
  EXPECT_EQ("Caf\xc3\xa9 \xe2\x82\xac \xc5\xb8", windows_1252_to_utf8("Caf\xe9 \x80 \x9f"));
  // Control bytes, DEL and the bytes Windows-1252 leaves undefined are spaces, as on the page.
  EXPECT_EQ("  a b c ",
            windows_1252_to_utf8(std::string("\x81 a\0b\x7f"
                                             "c\x9d",
                                             8)));
}

}  // namespace
}  // namespace guideprint::pdf
