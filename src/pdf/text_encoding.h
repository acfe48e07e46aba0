#pragma once

// The guide's text in the PDF fonts' character set, Windows-1252: guides of the era are Latin-1
// (whose letters Windows-1252 keeps), newer ones UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace guideprint::pdf {

/// How the guide's bytes are read: guessed, or as the user says.
enum class guide_encoding { automatic, latin1, utf8 };

/// A guide in Windows-1252.
struct decoded_guide {
  std::string text;
  bool read_as_utf8 = false;
  /// Characters that Windows-1252 has no letter for, and invalid UTF-8 sequences: each is a "?".
  std::size_t replaced = 0;
};

/// Whether `bytes` is valid UTF-8 holding at least one sequence of more than one byte.
bool looks_like_utf8(std::string_view bytes);

/// `guide` in Windows-1252: Latin-1 as it is; UTF-8 (for `automatic`, when looks_like_utf8)
/// converted, a leading byte-order mark dropped.
decoded_guide decode_guide(std::string guide, guide_encoding encoding);

/// A Windows-1252 text in UTF-8, for the PDF's outline and information strings. Control bytes,
/// DEL and the bytes Windows-1252 leaves undefined become spaces, as on the page.
std::string windows_1252_to_utf8(std::string_view text);

}  // namespace guideprint::pdf
