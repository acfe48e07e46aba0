#pragma once

// The fonts for the letters that the PDF's built-in Courier lacks: DejaVu Sans Mono and its
// bold (Debian's fonts-dejavu-core), found through fontconfig.

#include <optional>
#include <string>

namespace guideprint::pdf {

/// The files of the two faces.
struct font_files {
  std::string regular;
  std::string bold;
};

/// The Debian package that holds the fonts, for the message where they are missing.
inline constexpr const char* font_package = "fonts-dejavu-core";

/// DejaVu Sans Mono and DejaVu Sans Mono Bold, upright, as fontconfig finds them; nothing where
/// either is missing (fontconfig gives some other font then) or the program was built without
/// fontconfig.
std::optional<font_files> find_unicode_fonts();

}  // namespace guideprint::pdf
