#pragma once

// The guide's text as the PDF reads it: one byte a letter, as the conversion needs, and the
// character set that tells each byte's letter. Guides of the era are Latin-1 (whose letters
// Windows-1252 keeps) or another single-byte set the user names; newer ones UTF-8, which is
// turned into the first single-byte set that holds all its letters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/character_set.h"

namespace guideprint::pdf {

/// How the guide's bytes are read: guessed, as Latin-1, as UTF-8, or as a single-byte set the
/// user names.
enum class guide_encoding { automatic, latin1, utf8, single_byte };

/// A letter that the text shows as "?", its set having none for it, and where it stands.
struct lost_letter {
  bool operator==(const lost_letter&) const = default;

  std::uint64_t offset = 0;
  char32_t code = 0;
};

/// A guide as the conversion reads it, one byte a letter of `set`: without CR bytes and without
/// anything from a 0x1A on, which the conversion drops, so that every offset into the text is
/// the offset the conversion reports.
struct decoded_guide {
  std::string text;
  character_set set;
  /// Letters that the set has no byte for, and invalid UTF-8 sequences: each is a "?".
  std::size_t replaced = 0;
  /// The letters among them, in the order of the text.
  std::vector<lost_letter> lost;
};

/// Whether `bytes` is valid UTF-8 holding at least one sequence of more than one byte.
bool looks_like_utf8(std::string_view bytes);

/// The sets a UTF-8 guide is turned into, the first that holds all its letters: Windows-1252,
/// ISO-8859-2 (Central Europe), Windows-1251 (Cyrillic), ISO-8859-7 (Greek); those the
/// system's iconv lacks are left out.
const std::vector<character_set>& sets_for_utf8();

/// `guide` as the conversion reads it. Latin-1 (`latin1`, and `automatic` when it is not
/// looks_like_utf8): its bytes as they are, their letters those of Windows-1252. `single_byte`:
/// its bytes as they are, their letters those of `named`. UTF-8: a leading byte-order mark
/// dropped, turned into the first of sets_for_utf8 that holds every letter; where none does,
/// Windows-1252 with "?" for the rest. CR bytes and everything from a 0x1A on are left out.
decoded_guide decode_guide(std::string guide,
                           guide_encoding encoding,
                           const character_set& named = windows_1252());

/// The letters of a file's name (or any name the disk or a guide gives) in UTF-8: the name read
/// as UTF-8 where it is valid UTF-8, else as Latin-1, each control code (C0, DEL, C1) given as
/// `control`: a space in the outline and the page labels, "?" on standard error, where it
/// could drive the terminal.
std::string name_letters(std::string_view name, char control);

/// The letters of `name`, as name_letters reads them, as bytes of `set`: a letter the set lacks
/// as "?", a control code as a space. For a name printed among a part's own bytes.
std::string name_in_set(std::string_view name, const character_set& set);

/// `utf8` as a PDF text string of UTF-16: FE FF, then each letter big-endian, as two units
/// beyond the first plane.
std::string utf16_text_string(std::string_view utf8);

/// How many bytes of the guide's text stand for letters that Windows-1252, and so the PDF's
/// built-in fonts, lack.
std::size_t letters_beyond_windows_1252(const decoded_guide& guide);

/// The letters of `text`, bytes of the decoded guide's text from `offset` on, in UTF-8, for the
/// PDF's outline and information: each byte's letter as the page shows it (shown_letter), except
/// that a letter the text shows as "?" is the letter the guide had; leading and trailing blanks
/// left out.
std::string text_string(std::string_view text, std::uint64_t offset, const decoded_guide& guide);

}  // namespace guideprint::pdf
