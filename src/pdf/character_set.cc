#include "pdf/character_set.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "guide/commands.h"
#include "pdf/memory_room.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

namespace {

/// The letters of Windows-1252's bytes 0x80 to 0x9F; 0 where it has none.
constexpr std::array<char32_t, 32> windows_high_letters = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/// ISO-8859-1: every byte its own code point.
character_set latin1(std::string name) {
  character_set set{std::move(name), {}};
  for (std::size_t byte = 0; byte < set.letters.size(); ++byte) {
    set.letters[byte] = static_cast<char32_t>(byte);
  }
  return set;
}

/// The bytes of the Amiga's Polish set that differ from ISO-8859-1, and their letters, as read
/// from real Polish guides.
constexpr struct {
  unsigned char byte;
  char32_t letter;
} amiga_polish_letters[] = {
    {0xC2, U'Ą'},
    {0xCA, U'Ć'},
    {0xCB, U'Ę'},
    {0xCE, U'Ł'},
    {0xCF, U'Ń'},
    {0xD3, U'Ó'},
    {0xD4, U'Ś'},
    {0xDA, U'Ź'},
    {0xDB, U'Ż'},
    {0xE2, U'ą'},
    {0xEA, U'ć'},
    {0xEB, U'ę'},
    {0xEE, U'ł'},
    {0xEF, U'ń'},
    {0xF3, U'ó'},
    {0xF4, U'ś'},
    {0xFA, U'ź'},
    {0xFB, U'ż'},
};

/// iconv's conversion from `name` to UTF-32, closed with it.
class conversion_to_utf32 {
 public:
  explicit conversion_to_utf32(const std::string& name)
      : descriptor_(::iconv_open("UTF-32LE", name.c_str())) {}
  ~conversion_to_utf32() {
    if (open()) ::iconv_close(descriptor_);
  }
  conversion_to_utf32(const conversion_to_utf32&) = delete;
  conversion_to_utf32& operator=(const conversion_to_utf32&) = delete;

  bool open() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  /// The letter of `byte` alone: set with true; false with errno EINVAL when the byte begins a
  /// longer sequence, EILSEQ when the set has no letter for it. A set whose table composes a
  /// letter with the marks after it (CP1255, CP1258, TCVN) holds the letter back until the
  /// converter is flushed, which gives it.
  bool letter_of(unsigned char byte, char32_t& letter) {
    ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16];
    char* in_next = in;
    char* out_next = reinterpret_cast<char*>(out);
    std::size_t in_left = sizeof in, out_left = sizeof out;
    if (::iconv(descriptor_, &in_next, &in_left, &out_next, &out_left) == static_cast<size_t>(-1))
      return false;
    if (::iconv(descriptor_, nullptr, nullptr, &out_next, &out_left) == static_cast<size_t>(-1))
      return false;
    if (sizeof out - out_left != 4) {  // none, or more than one letter
      errno = EINVAL;
      return false;
    }
    letter = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    return true;
  }

 private:
  iconv_t descriptor_;
};

}  // namespace

const character_set& windows_1252() {
  static const character_set set = [] {
    character_set made = latin1("windows-1252");
    for (std::size_t i = 0; i < windows_high_letters.size(); ++i) {
      made.letters[0x80 + i] = windows_high_letters[i];
    }
    return made;
  }();
  return set;
}

const character_set& amiga_polish() {
  static const character_set set = [] {
    character_set made = latin1("amiga-pl");
    for (const auto& [byte, letter] : amiga_polish_letters) made.letters[byte] = letter;
    return made;
  }();
  return set;
}

/// The address space iconv is sure to load a set's module in.
constexpr std::size_t iconv_room = std::size_t{32} << 20;

std::optional<character_set> character_set_named(const std::string& name, std::string& error) {
  if (ascii_lowered(name) == "amiga-pl") return amiga_polish();
  conversion_to_utf32 conversion(name);
  if (!conversion.open()) {
    // Short of memory iconv cannot load the set's module and says the name is not known.
    if (errno == ENOMEM || !room_for(iconv_room)) throw std::bad_alloc();
    error = "character set '" + name_letters(name, '?') + "' is not known";
    return std::nullopt;
  }
  character_set set{name, {}};
  for (std::size_t byte = 0; byte < set.letters.size(); ++byte) {
    char32_t letter = 0;
    if (conversion.letter_of(static_cast<unsigned char>(byte), letter)) {
      set.letters[byte] = letter;
    } else if (errno != EILSEQ) {
      error =
          "character set '" + name_letters(name, '?') + "' takes more than one byte for a letter";
      return std::nullopt;
    }
  }
  return set;
}

std::optional<unsigned char> windows_1252_byte(char32_t letter) {
  if (letter < 0x80 || (letter >= 0xA0 && letter <= 0xFF))
    return static_cast<unsigned char>(letter);
  for (std::size_t i = 0; i < windows_high_letters.size(); ++i) {
    if (windows_high_letters[i] != 0 && windows_high_letters[i] == letter) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return std::nullopt;
}

std::optional<char> no_break_space_of(const character_set& set) {
  return byte_of(set, U'\u00A0');
}

std::optional<char> byte_of(const character_set& set, char32_t letter) {
  const auto found = std::find(set.letters.begin(), set.letters.end(), letter);
  if (found == set.letters.end()) return std::nullopt;
  return static_cast<char>(found - set.letters.begin());
}

void append_utf8(std::string& out, char32_t letter) {
  if (letter < 0x80) {
    out += static_cast<char>(letter);
  } else if (letter < 0x800) {
    out += static_cast<char>(0xC0 | letter >> 6);
    out += static_cast<char>(0x80 | (letter & 0x3F));
  } else if (letter < 0x10000) {
    out += static_cast<char>(0xE0 | letter >> 12);
    out += static_cast<char>(0x80 | (letter >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (letter & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | letter >> 18);
    out += static_cast<char>(0x80 | (letter >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (letter >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (letter & 0x3F));
  }
}

letter_bytes::letter_bytes(const character_set& set) {
  for (std::size_t byte = set.letters.size(); byte-- > 0;) {
    if (set.letters[byte] != 0 || byte == 0) {
      bytes_[set.letters[byte]] = static_cast<unsigned char>(byte);
    }
  }
}

std::optional<unsigned char> letter_bytes::byte_of(char32_t letter) const {
  const auto found = bytes_.find(letter);
  if (found == bytes_.end()) return std::nullopt;
  return found->second;
}

}  // namespace guideprint::pdf
