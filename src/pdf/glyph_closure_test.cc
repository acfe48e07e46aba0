#include "pdf/glyph_closure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "pdf/fonts.h"

namespace guideprint::pdf {
namespace {

/// DejaVu Sans Mono and its Bold as this machine's fontconfig finds them, or none.
std::optional<font_files> dejavu() {
  return find_unicode_fonts();
}

// Letters of every depth of composite glyphs in DejaVu Sans Mono: a plain one, one of a base
// and an accent, and those built of composites in turn (Cyrillic Ё of Е and a dieresis, Е of
// Latin E). Each glyph of the closure is marked after those it is made of.
TEST(GlyphClosures, MarksEveryComponentBeforeWhatItMakes) {
  const auto fonts = dejavu();
  if (!fonts) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  glyph_closures closures;
  ASSERT_TRUE(closures.open(fonts->regular));
  const glyph_marking plain = closures.marking_for(U'A');
  EXPECT_EQ((glyph_marking{true, {u'A'}}), plain);
  // Ё: its closure holds Е (U+0415), which is made of Latin E, so E comes before Е, and both
  // before Ё itself, last.
  const glyph_marking yo = closures.marking_for(U'Ё');
  ASSERT_TRUE(yo.drawable);
  ASSERT_FALSE(yo.code_points.empty());
  EXPECT_EQ(u'Ё', yo.code_points.back());
  const auto at = [&](char16_t code) {
    return std::find(yo.code_points.begin(), yo.code_points.end(), code) - yo.code_points.begin();
  };
  ASSERT_LT(at(u'E'), static_cast<std::ptrdiff_t>(yo.code_points.size()));
  ASSERT_LT(at(u'Е'), static_cast<std::ptrdiff_t>(yo.code_points.size()));
  EXPECT_LT(at(u'E'), at(u'Е'));
  EXPECT_EQ(yo.code_points.size(),
            std::set<char16_t>(yo.code_points.begin(), yo.code_points.end()).size());
  EXPECT_FALSE(closures.marking_for(0x10400).drawable) << "beyond the Basic Multilingual Plane";
  EXPECT_FALSE(closures.marking_for(0xE000).drawable) << "no glyph for it";
}

// Every letter of both faces can be marked whole through code points: no component of DejaVu
// Sans Mono is out of reach.
TEST(GlyphClosures, DejaVuHasNoLetterOutOfReach) {
  const auto fonts = dejavu();
  if (!fonts) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  for (const std::string& file : {fonts->regular, fonts->bold}) {
    glyph_closures closures;
    ASSERT_TRUE(closures.open(file)) << file;
    EXPECT_TRUE(closures.undrawable_letters().empty()) << file;
  }
  // A glyph met twice on the way (a base and an accent that share a component) is marked once:
  // no letter lists a code point twice.
  glyph_closures regular;
  ASSERT_TRUE(regular.open(fonts->regular));
  std::size_t listed_twice = 0;
  for (char32_t letter = 0x20; letter <= 0xFFFF; ++letter) {
    const glyph_marking marking = regular.marking_for(letter);
    const std::set<char16_t> once(marking.code_points.begin(), marking.code_points.end());
    if (once.size() != marking.code_points.size()) ++listed_twice;
  }
  EXPECT_EQ(0u, listed_twice);
  glyph_closures none;
  EXPECT_FALSE(none.open("/nonexistent/font.ttf"));
  EXPECT_FALSE(none.marking_for(U'A').drawable);
}

}  // namespace
}  // namespace guideprint::pdf
