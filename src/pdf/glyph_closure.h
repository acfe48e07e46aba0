#pragma once

// The glyphs a TrueType font builds each letter from, read with FreeType: a letter's own glyph
// and, for a composite one, the glyphs of its components, to any depth. A PDF that embeds a
// subset of the font must hold them all, or the letter prints blank or without its accent.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace guideprint::pdf {

/// The code points of a font whose glyphs, marked for the subset in this order, mark every
/// glyph a letter is built from, where marking a code point's glyph (as libharu does, the
/// first time only) also marks the glyphs it is made of directly.
struct glyph_marking {
  bool operator==(const glyph_marking&) const = default;

  /// Whether every glyph of the letter gets marked so; false too where the font has no glyph
  /// for the letter.
  bool drawable = false;
  /// Components first, the letter's own code point last; each at most once.
  std::vector<char16_t> code_points;
};

/// A TrueType font file read for the glyphs its letters are made of.
class glyph_closures {
 public:
  glyph_closures();
  ~glyph_closures();
  glyph_closures(const glyph_closures&) = delete;
  glyph_closures& operator=(const glyph_closures&) = delete;

  /// Reads `file`. Returns false when FreeType cannot read it as a font with a Unicode map.
  bool open(const std::string& file);
  /// How to mark `letter` (a code point of the Basic Multilingual Plane; any other is not
  /// drawable): its glyph's whole closure of components, deepest first, each glyph that has a
  /// code point by the first code point that maps to it. A glyph without one must be a direct
  /// component of a glyph that has one, or the letter is not drawable.
  glyph_marking marking_for(char32_t letter);
  /// Every letter of the font whose marking is not drawable: none for a font all of whose
  /// components can be reached so.
  std::vector<char32_t> undrawable_letters();

 private:
  struct library;
  std::vector<unsigned> components_of(unsigned glyph);

  std::unique_ptr<library> freetype_;
  std::unordered_map<unsigned, char16_t> code_point_of_;  // each glyph's first code point
};

}  // namespace guideprint::pdf
