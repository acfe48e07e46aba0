#include "pdf/character_set.h"

#include <gtest/gtest.h>

#include <string>

namespace guideprint::pdf {
namespace {

// The letters of single-byte sets: the Amiga's Polish set, built in; others from iconv, in any
// case of their name, those whose tables compose letters too; names that are no set, or sets
// of more than one byte a letter, refused.
TEST(CharacterSetNamed, GivesEachByteItsLetter) {
  const struct {
    std::string name;
    unsigned char byte;
    char32_t letter;
  } cases[] = {
      // amiga-pl: its 18 Polish letters, and Latin-1 elsewhere.
      {"amiga-pl", 0xC2, U'Ą'},
      {"amiga-pl", 0xCA, U'Ć'},
      {"amiga-pl", 0xCB, U'Ę'},
      {"amiga-pl", 0xCE, U'Ł'},
      {"amiga-pl", 0xCF, U'Ń'},
      {"amiga-pl", 0xD3, U'Ó'},
      {"amiga-pl", 0xD4, U'Ś'},
      {"amiga-pl", 0xDA, U'Ź'},
      {"amiga-pl", 0xDB, U'Ż'},
      {"amiga-pl", 0xE2, U'ą'},
      {"amiga-pl", 0xEA, U'ć'},
      {"amiga-pl", 0xEB, U'ę'},
      {"amiga-pl", 0xEE, U'ł'},
      {"amiga-pl", 0xEF, U'ń'},
      {"amiga-pl", 0xF3, U'ó'},
      {"amiga-pl", 0xF4, U'ś'},
      {"AMIGA-PL", 0xFA, U'ź'},
      {"Amiga-PL", 0xFB, U'ż'},
      {"amiga-pl", 0xE9, U'é'},
      {"amiga-pl", 0xC4, U'Ä'},
      {"amiga-pl", 'A', U'A'},
      {"iso-8859-2", 0xB1, U'ą'},
      {"ISO-8859-2", 0xA3, U'Ł'},
      {"iso-8859-2", 0xE6, U'ć'},
      {"koi8-r", 0xC1, U'а'},
      {"KOI8-R", 0xF0, U'П'},
      {"koi8-r", 0xA3, U'ё'},
      {"windows-1250", 0x9C, U'ś'},
      {"cp437", 0x82, U'é'},
      {"cp437", 0xDB, U'█'},
      {"windows-1250", 0x81, 0},  // a byte the set leaves undefined
      // Sets whose tables compose a letter with the marks after it: each byte alone.
      {"CP1255", 0xE0, U'א'},
      {"cp1258", 0xC3, U'Ă'},
      {"CP1258", 0xCC, 0x0300},
      {"TCVN", 0xA1, U'Ă'},
      {"TCVN", 'a', U'a'},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto set = character_set_named(c.name, error);
    ASSERT_TRUE(set.has_value()) << c.name << ": " << error;
    EXPECT_EQ(c.letter, set->letters[c.byte]) << c.name << " byte " << static_cast<int>(c.byte);
  }
  const struct {
    std::string name;
    std::string error;
  } refused[] = {
      {"no-such-set", "character set 'no-such-set' is not known"},
      {"UTF-8", "character set 'UTF-8' takes more than one byte for a letter"},
      {"shift_jis", "character set 'shift_jis' takes more than one byte for a letter"},
      {"UTF-16", "character set 'UTF-16' takes more than one byte for a letter"},
      {"TSCII", "character set 'TSCII' takes more than one byte for a letter"},  // or letters
  };
  for (const auto& c : refused) {
    std::string error;
    EXPECT_FALSE(character_set_named(c.name, error).has_value()) << c.name;
    EXPECT_EQ(c.error, error);
  }
}

// Windows-1252 as the built-in fonts hold it: the bytes of its letters, none for the rest.
TEST(Windows1252Byte, FindsTheBuiltInFontsByte) {
  EXPECT_EQ(0x41, windows_1252_byte(U'A'));
  EXPECT_EQ(0xE9, windows_1252_byte(U'é'));
  EXPECT_EQ(0x80, windows_1252_byte(U'€'));
  EXPECT_EQ(0x9F, windows_1252_byte(U'Ÿ'));
  EXPECT_EQ(0xFF, windows_1252_byte(U'ÿ'));
  EXPECT_EQ(0xA0, windows_1252_byte(0xA0));
  EXPECT_FALSE(windows_1252_byte(U'ł').has_value());
  EXPECT_FALSE(windows_1252_byte(0x81).has_value());  // a C1 control, no letter of its
  const letter_bytes polish(amiga_polish());
  EXPECT_EQ(0xEE, polish.byte_of(U'ł'));
  EXPECT_EQ(0x41, polish.byte_of(U'A'));
  EXPECT_FALSE(polish.byte_of(U'Ж').has_value());
  // Of two bytes with one letter, the lower: an ASCII byte before one of the upper half.
  character_set twice = windows_1252();
  twice.letters[0xC1] = U'A';
  EXPECT_EQ(0x41, letter_bytes(twice).byte_of(U'A'));
}

// UTF-8 at each boundary of its lengths.
TEST(AppendUtf8, TakesOneToFourBytes) {
  const struct {
    char32_t letter;
    std::string bytes;
  } cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.letter);
    EXPECT_EQ("x" + c.bytes, out) << std::hex << static_cast<unsigned>(c.letter);
  }
}

// The no-break space, where the reading layout may fold: 0xA0 in the Latin sets, elsewhere in
// others, none in a set without it.
TEST(NoBreakSpaceOf, FindsTheByteOfTheSet) {
  std::string error;
  EXPECT_EQ('\xA0', no_break_space_of(windows_1252()));
  EXPECT_EQ('\xA0', no_break_space_of(amiga_polish()));
  EXPECT_EQ('\x9A', no_break_space_of(character_set_named("KOI8-R", error).value()));
  EXPECT_EQ('\xFF', no_break_space_of(character_set_named("CP437", error).value()));
  EXPECT_FALSE(no_break_space_of(character_set_named("ASCII", error).value()).has_value());
}

}  // namespace
}  // namespace guideprint::pdf
