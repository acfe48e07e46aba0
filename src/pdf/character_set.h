#pragma once

// Single-byte character sets: the letter each byte of a guide stands for. The guide's bytes go
// through the conversion as they are, one byte one letter; only the drawing, the outline and
// the information look their letters up here.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

namespace guideprint::pdf {

/// A single-byte character set: its name and the Unicode letter of each byte, 0 where it has
/// none.
struct character_set {
  std::string name;
  std::array<char32_t, 256> letters{};
};

/// Whether `letter` is a control code (C0, DEL or C1), or none at all (0): such bytes show as
/// spaces, on the page and in the outline alike.
constexpr bool is_control_letter(char32_t letter) {
  return letter < 0x20 || (letter >= 0x7F && letter < 0xA0);
}

/// The letter `byte` shows in `set`, on the page and in the outline alike: its own, or a space
/// for a control byte or a byte the set leaves undefined.
inline char32_t shown_letter(char byte, const character_set& set) {
  const char32_t letter = set.letters[static_cast<unsigned char>(byte)];
  return is_control_letter(letter) ? U' ' : letter;
}

/// Windows-1252: ISO-8859-1 and the letters Windows puts at 0x80 to 0x9F. The PDF's built-in
/// fonts hold exactly its letters.
const character_set& windows_1252();

/// The Amiga's Polish set, which iconv lacks: ISO-8859-1 but for 18 bytes.
const character_set& amiga_polish();

/// The set `name` names: "amiga-pl", or any single-byte set that the system's iconv knows, in
/// any case. Nothing, with `error` set to a sentence, for a name iconv does not know or a set
/// of more than one byte a letter.
std::optional<character_set> character_set_named(const std::string& name, std::string& error);

/// The byte of `letter` in Windows-1252, or nothing: the PDF's built-in fonts draw that byte.
std::optional<unsigned char> windows_1252_byte(char32_t letter);

/// The byte of `set` that stands for the no-break space (U+00A0), the lowest where two do; none
/// where the set lacks it.
std::optional<char> no_break_space_of(const character_set& set);

/// The byte of `set` whose letter is `letter`, if it has one (the lowest of several).
std::optional<char> byte_of(const character_set& set, char32_t letter);

/// Appends `letter` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t letter);

/// The byte of each letter of a set, for writing text in it.
class letter_bytes {
 public:
  explicit letter_bytes(const character_set& set);
  /// The byte of `letter` (the lowest, where two have it), or nothing when the set lacks it.
  std::optional<unsigned char> byte_of(char32_t letter) const;

 private:
  std::unordered_map<char32_t, unsigned char> bytes_;
};

}  // namespace guideprint::pdf
