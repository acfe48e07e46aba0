/*
 * Works out which code points to mark so that a font subset holds the glyphs a letter is drawn
 * from. A successful open() comes first: it loads the face and fills the glyph to code point map
 * that marking_for() reads. marking_for() walks a letter's components through components_of(), and
 * undrawable_letters() runs it over the font's character map. With no font open both answer
 * without touching FreeType, and the build without fontconfig has stubs that answer alike.
 */
#include "pdf/glyph_closure.h"

#ifdef GUIDEPRINT_FONTCONFIG
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include <algorithm>
#include <unordered_set>

namespace guideprint::pdf {

#ifdef GUIDEPRINT_FONTCONFIG

/// FreeType's library and the face it read, freed together.
struct glyph_closures::library {
  // The face goes before the library that owns it, since FT_Done_FreeType frees its remaining
  // faces too. The null tests serve an open() that failed halfway.
  ~library() {
    if (face != nullptr) FT_Done_Face(face);
    if (handle != nullptr) FT_Done_FreeType(handle);
  }
  FT_Library handle = nullptr;
  FT_Face face = nullptr;
};

// Defined here, where library is a complete type, as the unique_ptr's deleter needs.
glyph_closures::glyph_closures() = default;
glyph_closures::~glyph_closures() = default;

bool glyph_closures::open(const std::string& file) {
  freetype_ = std::make_unique<library>();
  code_point_of_.clear();
  if (FT_Init_FreeType(&freetype_->handle) != 0 ||
      FT_New_Face(freetype_->handle, file.c_str(), 0, &freetype_->face) != 0 ||
      FT_Select_Charmap(freetype_->face, FT_ENCODING_UNICODE) != 0) {
    // A null freetype_ is how the other methods know that no font is open.
    freetype_.reset();
    return false;
  }
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(freetype_->face, &glyph); glyph != 0 && code <= 0xFFFF;
       code = FT_Get_Next_Char(freetype_->face, code, &glyph)) {
    // Codes come in ascending order and emplace keeps an existing entry, so a glyph shared by
    // U+0041 and U+0391 stays with U+0041.
    code_point_of_.emplace(glyph, static_cast<char16_t>(code));
  }
  return true;
}

std::vector<unsigned> glyph_closures::components_of(unsigned glyph) {
  std::vector<unsigned> components;
  FT_Face face = freetype_->face;
  // FT_LOAD_NO_RECURSE keeps a composite as its list of subglyphs; without it FreeType would merge
  // them into one outline. A glyph that fails to load counts as having no components.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_RECURSE | FT_LOAD_NO_SCALE) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) {
    return components;
  }
  for (FT_UInt i = 0; i < face->glyph->num_subglyphs; ++i) {
    FT_Int index = 0;
    FT_UInt flags = 0;
    FT_Int x = 0, y = 0;
    FT_Matrix transform;
    if (FT_Get_SubGlyph_Info(face->glyph, i, &index, &flags, &x, &y, &transform) == 0 &&
        index > 0 && index < face->num_glyphs) {
      components.push_back(static_cast<unsigned>(index));
    }
  }
  return components;
}

glyph_marking glyph_closures::marking_for(char32_t letter) {
  glyph_marking marking;
  if (!freetype_ || letter > 0xFFFF) return marking;
  const FT_UInt own = FT_Get_Char_Index(freetype_->face, letter);
  if (own == 0) return marking;
  // Depth first, each glyph after its components; a glyph met twice is taken once.
  std::vector<unsigned> order;
  std::unordered_set<unsigned> seen;
  std::unordered_set<unsigned> marked;  // by a code point, or as a direct component of one
  struct step {
    unsigned glyph;
    std::vector<unsigned> components;
    std::size_t next = 0;
  };
  std::vector<step> path = {{own, components_of(own)}};
  seen.insert(own);
  while (!path.empty()) {
    step& top = path.back();
    if (top.next < top.components.size()) {
      const unsigned component = top.components[top.next++];
      // The push may move the steps and leave top dangling, so the loop starts over at once; next
      // has already moved on.
      if (seen.insert(component).second) path.push_back({component, components_of(component)});
      continue;
    }
    const auto code_point = code_point_of_.find(top.glyph);
    if (code_point != code_point_of_.end()) {
      marking.code_points.push_back(code_point->second);
      marked.insert(top.glyph);
      marked.insert(top.components.begin(), top.components.end());
    }
    order.push_back(top.glyph);
    path.pop_back();
  }
  // Checked after the walk, because a component without a code point is finished before the glyph
  // that marks it.
  marking.drawable = std::all_of(
      order.begin(), order.end(), [&](unsigned glyph) { return marked.count(glyph) != 0; });
  if (!marking.drawable) marking.code_points.clear();
  return marking;
}

std::vector<char32_t> glyph_closures::undrawable_letters() {
  std::vector<char32_t> letters;
  if (!freetype_) return letters;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(freetype_->face, &glyph); glyph != 0 && code <= 0xFFFF;
       code = FT_Get_Next_Char(freetype_->face, code, &glyph)) {
    if (!marking_for(static_cast<char32_t>(code)).drawable) letters.push_back(code);
  }
  return letters;
}

#else

// Built without FreeType (nor fontconfig, which needs it): no font is read, and the letters
// beyond Windows-1252 print as "?" in Courier.
struct glyph_closures::library {};
glyph_closures::glyph_closures() = default;
glyph_closures::~glyph_closures() = default;
bool glyph_closures::open(const std::string&) {
  return false;
}
std::vector<unsigned> glyph_closures::components_of(unsigned) {
  return {};
}
glyph_marking glyph_closures::marking_for(char32_t) {
  return {};
}
std::vector<char32_t> glyph_closures::undrawable_letters() {
  return {};
}

#endif

}  // namespace guideprint::pdf
