#pragma once

// The ToUnicode map of the embedded fonts, which tells a reader of the PDF the letter of each
// code so that the text can be searched and copied. libharu writes one for its UTF-8 fonts in
// the form of an encoding map (begincidrange), which readers warn about; this writes it as the
// PDF reference has a ToUnicode map: in bfrange sections.

#include <hpdf.h>

#include <string>

namespace guideprint::pdf {

/// The ToUnicode map of a font whose codes are its letters' own values in the Basic
/// Multilingual Plane, as libharu's UTF-8 fonts have them: each two-byte code the letter of
/// the same value, in ranges that never cross a change of their first byte, at most 100 to a
/// section; the surrogates, which are no letters, left out.
std::string identity_unicode_map();

/// Replaces the ToUnicode map that libharu made for `font` (one of its UTF-8 TrueType fonts)
/// with identity_unicode_map(). Returns libharu's status: HPDF_OK, or its error when `font`
/// has no such map or the new one cannot be written.
HPDF_STATUS replace_unicode_map(HPDF_Font font);

}  // namespace guideprint::pdf
