#pragma once

// The guide's text in the PDF fonts' character set, Windows-1252: guides of the era are Latin-1
// (whose letters Windows-1252 keeps), newer ones UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace guideprint::pdf {

/// How the guide's bytes are read: guessed, or as the user says.
enum class guide_encoding { automatic, latin1, utf8 };

/// A letter that the text shows as "?", Windows-1252 having none for it, and where it stands.
struct lost_letter {
  bool operator==(const lost_letter&) const = default;

  std::uint64_t offset = 0;
  char32_t code = 0;
};

/// A guide in Windows-1252, as the conversion reads it: without CR bytes and without anything
/// from a 0x1A on, which the conversion drops, so that every offset into the text is the offset
/// the conversion reports.
struct decoded_guide {
  std::string text;
  bool read_as_utf8 = false;
  /// Characters that Windows-1252 has no letter for, and invalid UTF-8 sequences: each is a "?".
  std::size_t replaced = 0;
  /// The letters among them, in the order of the text.
  std::vector<lost_letter> lost;
};

/// Whether `bytes` is valid UTF-8 holding at least one sequence of more than one byte.
bool looks_like_utf8(std::string_view bytes);

/// `guide` in Windows-1252: Latin-1 as it is; UTF-8 (for `automatic`, when looks_like_utf8)
/// converted, a leading byte-order mark dropped. CR bytes and everything from a 0x1A on are
/// left out.
decoded_guide decode_guide(std::string guide, guide_encoding encoding);

/// A Windows-1252 text in UTF-8. Control bytes, DEL and the bytes Windows-1252 leaves undefined
/// become spaces, as on the page.
std::string windows_1252_to_utf8(std::string_view text);

/// The letters of `text`, bytes of the decoded guide's text from `offset` on, in UTF-8, for the
/// PDF's outline and information: as windows_1252_to_utf8 gives them, except that a letter the
/// text shows as "?" is the letter the guide had (`lost`, in the order of the text); leading
/// and trailing blanks left out.
std::string text_string(std::string_view text,
                        std::uint64_t offset,
                        const std::vector<lost_letter>& lost);

}  // namespace guideprint::pdf
