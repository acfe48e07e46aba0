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
      {"\xe0\x82\xa9", false},      // overlong in three bytes (U+00A9)
      {"\xe0\xa0\x80", true},       // the least three-byte letter, U+0800
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3\xa9\xe9", false},      // UTF-8, then a Latin-1 byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, looks_like_utf8(c.bytes)) << test_support::escaped(c.bytes);
  }
}

// UTF-8 into the first single-byte set that holds all its letters (Windows-1252, ISO-8859-2,
// Windows-1251, ISO-8859-7), else Windows-1252 with "?" for the rest, counted and kept; Latin-1
// and named sets as they are; CRs and what follows a 0x1A left out in every case.
TEST(DecodeGuide, TurnsUtf8IntoTheFirstSetThatHoldsItsLetters) {
  const struct {
    std::string guide;
    guide_encoding encoding;
    std::string text;
    std::string set;
    std::size_t replaced;
    std::vector<lost_letter> lost;
  } cases[] = {
      {"Caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d",
       guide_encoding::automatic,
       "Caf\xe9 \x80 \x93q\x94",
       "windows-1252",
       0,
       {}},
      {"\xef\xbb\xbf"
       "a\xc3\xa4",
       guide_encoding::automatic,
       "a\xe4",
       "windows-1252",
       0,
       {}},
      // Polish: "ł" and "ę" are in ISO-8859-2 at 0xB3 and 0xEA, not in Windows-1252.
      {"Je\xc5\xbc\x65li zg\xc5\x82\xc4\x99",
       guide_encoding::utf8,
       "Je\xbf"
       "eli zg\xb3\xea",
       "ISO-8859-2",
       0,
       {}},
      // Russian in Windows-1251: "П" 0xCF, "р" 0xF0, "и" 0xE8.
      {"\xd0\x9f\xd1\x80\xd0\xb8",
       guide_encoding::automatic,
       "\xcf\xf0\xe8",
       "WINDOWS-1251",
       0,
       {}},
      // Greek in ISO-8859-7: "Ω" 0xD9, "α" 0xE1.
      {"\xce\xa9\xce\xb1", guide_encoding::automatic, "\xd9\xe1", "ISO-8859-7", 0, {}},
      // Cyrillic and Greek together: no set holds both.
      {"\xd0\x9f\xce\xa9 \xc3\xa9",
       guide_encoding::automatic,
       "?? \xe9",
       "windows-1252",
       2,
       {{0, 0x41F}, {1, 0x3A9}}},
      {"\xe4\xb8\xad \xc3\xa9",
       guide_encoding::automatic,
       "? \xe9",
       "windows-1252",
       1,
       {{0, 0x4E2D}}},
      // A control code is no letter: it chooses no set, and prints as "?" like any other.
      {"\xc2\x85", guide_encoding::utf8, "?", "windows-1252", 1, {}},
      {"Caf\xe9", guide_encoding::automatic, "Caf\xe9", "windows-1252", 0, {}},
      {"Caf\xe9", guide_encoding::utf8, "Caf?", "windows-1252", 1, {}},
      {"Caf\xc3\xa9", guide_encoding::latin1, "Caf\xc3\xa9", "windows-1252", 0, {}},
      {"a?b", guide_encoding::utf8, "a?b", "windows-1252", 0, {}},
      {"a\r\nb\rc\x1a"
       "d\xff",
       guide_encoding::automatic,
       "a\nbc",
       "windows-1252",
       0,
       {}},
      {"\xd0\x9f\r\n\xd0\x9f\x1a\xff",
       guide_encoding::automatic,
       "\xcf\n\xcf",
       "WINDOWS-1251",
       0,
       {}},
      // Sequences that are not UTF-8 are rejected byte by byte: overlong forms of "/" in two
      // and three bytes, a surrogate, a code above U+10FFFF.
      {"\xc0\xaf.", guide_encoding::utf8, "??.", "windows-1252", 2, {}},
      {"\xe0\x80\xaf.", guide_encoding::utf8, "???.", "windows-1252", 3, {}},
      {"\xed\xa0\x80.", guide_encoding::utf8, "???.", "windows-1252", 3, {}},
      {"\xf4\x90\x80\x80.", guide_encoding::utf8, "????.", "windows-1252", 4, {}},
  };
  for (const auto& c : cases) {
    const decoded_guide decoded = decode_guide(c.guide, c.encoding);
    EXPECT_EQ(c.text, decoded.text) << test_support::escaped(c.guide);
    EXPECT_EQ(c.set, decoded.set.name) << test_support::escaped(c.guide);
    EXPECT_EQ(c.replaced, decoded.replaced) << test_support::escaped(c.guide);
    EXPECT_EQ(c.lost, decoded.lost) << test_support::escaped(c.guide);
  }
  // A set the user names: the bytes as they are.
  const decoded_guide polish =
      decode_guide("\xea\r\n", guide_encoding::single_byte, amiga_polish());
  EXPECT_EQ("\xea\n", polish.text);
  EXPECT_EQ("amiga-pl", polish.set.name);
}

// The letters for the outline: those the text shows as "?" as they were, the others as the
// set gives them, blanks and control bytes trimmed at both ends.
TEST(TextString, RestoresTheLettersTheTextLost) {
  const decoded_guide guide = decode_guide("  \xd0\x9f\xce\xa9 x\t\n", guide_encoding::utf8);
  ASSERT_EQ("  ?? x\t\n", guide.text);
  EXPECT_EQ("\xd0\x9f\xce\xa9 x", text_string(guide.text, 0, guide));
  EXPECT_EQ("\xce\xa9 x", text_string(std::string_view(guide.text).substr(3), 3, guide));
  EXPECT_EQ("", text_string(" \t \x01", 100, guide));
  const decoded_guide cyrillic = decode_guide("\xd0\x9f\xd1\x80", guide_encoding::utf8);
  EXPECT_EQ("\xd0\x9f\xd1\x80", text_string(cyrillic.text, 0, cyrillic));
  EXPECT_EQ(0u, letters_beyond_windows_1252(decode_guide("Caf\xc3\xa9", guide_encoding::utf8)));
  EXPECT_EQ(2u, letters_beyond_windows_1252(cyrillic));
  // A letter of four bytes, which no set holds, comes back whole in the outline.
  const decoded_guide emoji = decode_guide("a\xf0\x9f\x98\x80", guide_encoding::utf8);
  EXPECT_EQ("a?", emoji.text);
  EXPECT_EQ("a\xf0\x9f\x98\x80", text_string(emoji.text, 0, emoji));
  // A NUL is a letter of UTF-8 too, kept as it is, and no reason to replace the rest.
  const decoded_guide nul = decode_guide(std::string("a\0\xd0\x96", 4), guide_encoding::utf8);
  EXPECT_EQ(std::string("a\0\xc6", 3), nul.text);
  EXPECT_EQ(0u, nul.replaced);
  // The C1 controls of ISO-8859-1 are no letters, beyond Windows-1252 or not.
  std::string error;
  const decoded_guide controls = decode_guide(
      "\x85\x9f\xe9", guide_encoding::single_byte, character_set_named("ISO8859-1", error).value());
  EXPECT_EQ(0u, letters_beyond_windows_1252(controls));
}

// The letters of Windows-1252 bytes in the outline, as the page shows them: each its code
// point; control bytes, DEL and the bytes the set leaves undefined spaces.
TEST(TextString, GivesEveryLetterItsCodePoint) {
  const decoded_guide guide = decode_guide("x", guide_encoding::latin1);
  EXPECT_EQ("Caf\xc3\xa9 \xe2\x82\xac \xc5\xb8", text_string("Caf\xe9 \x80 \x9f", 0, guide));
  EXPECT_EQ("a b c",
            text_string(std::string("\x81 a\0b\x7f"
                                    "c\x9d",
                                    8),
                        0,
                        guide));
}

}  // namespace
}  // namespace guideprint::pdf
