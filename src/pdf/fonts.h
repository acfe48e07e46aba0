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

/// Where the package puts the two faces' files.
inline constexpr const char* font_package_folder = "/usr/share/fonts/truetype/dejavu";

/// DejaVu Sans Mono and DejaVu Sans Mono Bold, upright, as fontconfig finds them, each face
/// by its weight and its slant; else, where fontconfig finds either not (a setup without them,
/// a cache a low-memory run of another program left empty, a build without fontconfig), the
/// package's files in `package_folder`, where both are there; nothing where neither way finds
/// both. Fontconfig is asked only where memory is ample for its scan: short of memory it may
/// fail to read the faces and keep an empty cache for their folder, which every later run of
/// any program would read.
std::optional<font_files> find_unicode_fonts(
    const std::string& package_folder = font_package_folder);

}  // namespace guideprint::pdf
