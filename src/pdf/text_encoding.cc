#include "pdf/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "print/control_bytes.h"

namespace guideprint::pdf {

namespace {

constexpr char replacement = '?';

/// Decodes the UTF-8 sequence at the start of `bytes`. Returns its length (0 when it is not a
/// valid sequence: cut short, overlong, a surrogate or above U+10FFFF) and sets `code`.
std::size_t decode_sequence(std::string_view bytes, char32_t& code) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

bool looks_like_utf8(std::string_view bytes) {
  bool multi_byte = false;
  while (!bytes.empty()) {
    char32_t code = 0;
    const std::size_t length = decode_sequence(bytes, code);
    if (length == 0) return false;
    multi_byte = multi_byte || length > 1;
    bytes.remove_prefix(length);
  }
  return multi_byte;
}

const std::vector<character_set>& sets_for_utf8() {
  static const std::vector<character_set> sets = [] {
    std::vector<character_set> found = {windows_1252()};
    for (const char* name : {"ISO-8859-2", "WINDOWS-1251", "ISO-8859-7"}) {
      std::string error;
      if (auto set = character_set_named(name, error)) found.push_back(std::move(*set));
    }
    return found;
  }();
  return sets;
}

namespace {

/// Calls `each(code, length)` for every sequence of `text`, UTF-8: `length` 0 for a byte that
/// begins no valid sequence (its code then means nothing).
template <typename Each>
void for_each_sequence(std::string_view text, Each each) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = decode_sequence(text, code);
    each(code, length);
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

/// The first of sets_for_utf8 that holds every letter of `text`, UTF-8; the first of them when
/// none does. Control codes are no letters: they print as spaces in any set.
const character_set& set_holding(std::string_view text) {
  std::vector<char32_t> letters;  // beyond ASCII, each once
  std::vector<bool> seen(0x110000);
  for_each_sequence(text, [&](char32_t code, std::size_t length) {
    if (length > 1 && !seen[code] && !is_control_letter(code)) {
      seen[code] = true;
      letters.push_back(code);
    }
  });
  const std::vector<character_set>& sets = sets_for_utf8();
  for (const character_set& set : sets) {
    const letter_bytes bytes(set);
    if (std::all_of(letters.begin(), letters.end(), [&](char32_t letter) {
          return bytes.byte_of(letter).has_value();
        })) {
      return set;
    }
  }
  return sets.front();
}

}  // namespace

decoded_guide decode_guide(std::string guide, guide_encoding encoding, const character_set& named) {
  // What the conversion never reads: every CR, and the rest of the guide from a 0x1A.
  guide.erase(std::find(guide.begin(), guide.end(), SUB), guide.end());
  guide.erase(std::remove(guide.begin(), guide.end(), CR), guide.end());
  switch (encoding) {
    case guide_encoding::single_byte: return {std::move(guide), named, 0, {}};
    case guide_encoding::latin1: return {std::move(guide), windows_1252(), 0, {}};
    case guide_encoding::automatic:
      if (!looks_like_utf8(guide)) return {std::move(guide), windows_1252(), 0, {}};
      break;
    case guide_encoding::utf8: break;
  }
  std::string_view rest = guide;
  if (rest.starts_with(byte_order_mark)) rest.remove_prefix(byte_order_mark.size());
  decoded_guide decoded{{}, set_holding(rest), 0, {}};
  const letter_bytes bytes(decoded.set);
  decoded.text.reserve(rest.size());
  for_each_sequence(rest, [&](char32_t code, std::size_t length) {
    const std::optional<unsigned char> byte = length == 0 ? std::nullopt : bytes.byte_of(code);
    if (byte) {
      decoded.text += static_cast<char>(*byte);
      return;
    }
    ++decoded.replaced;
    if (length != 0 && !is_control_letter(code))
      decoded.lost.push_back({decoded.text.size(), code});
    decoded.text += replacement;
  });
  return decoded;
}

std::string name_letters(std::string_view name, char control) {
  std::string letters;
  const auto append = [&](char32_t code) {
    append_utf8(letters, is_control_letter(code) ? static_cast<char32_t>(control) : code);
  };
  if (looks_like_utf8(name)) {
    for_each_sequence(name, [&](char32_t code, std::size_t) { append(code); });
  } else {
    for (const char byte : name) append(static_cast<unsigned char>(byte));  // Latin-1
  }
  return letters;
}

std::size_t letters_beyond_windows_1252(const decoded_guide& guide) {
  std::array<std::size_t, 256> counts{};
  for (const char byte : guide.text) ++counts[static_cast<unsigned char>(byte)];
  std::size_t beyond = 0;
  for (std::size_t byte = 0; byte < counts.size(); ++byte) {
    const char32_t letter = guide.set.letters[byte];
    if (counts[byte] != 0 && !is_control_letter(letter) && !windows_1252_byte(letter)) {
      beyond += counts[byte];
    }
  }
  return beyond;
}

std::string text_string(std::string_view text, std::uint64_t offset, const decoded_guide& guide) {
  const std::vector<lost_letter>& lost = guide.lost;
  auto letter = std::lower_bound(
      lost.begin(), lost.end(), offset, [](const lost_letter& l, std::uint64_t at) {
        return l.offset < at;
      });
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (letter != lost.end() && letter->offset == offset + i) {
      append_utf8(out, (letter++)->code);
    } else {
      append_utf8(out, shown_letter(text[i], guide.set));
    }
  }
  // Blanks, control bytes among them once they are spaces, go at both ends.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == out.npos) return {};
  return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

std::string name_in_set(std::string_view name, const character_set& set) {
  std::string bytes;
  const std::string letters = name_letters(name, ' ');
  for_each_sequence(letters, [&](char32_t code, std::size_t) {
    const std::optional<char> byte =
        code < 0x80 ? std::optional<char>(static_cast<char>(code)) : byte_of(set, code);
    bytes += byte.value_or('?');
  });
  return bytes;
}

std::string utf16_text_string(std::string_view utf8) {
  std::string units = "\xFE\xFF";
  const auto unit = [&units](char32_t value) {
    units += static_cast<char>(value >> 8);
    units += static_cast<char>(value & 0xFF);
  };
  for_each_sequence(utf8, [&](char32_t code, std::size_t) {
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  });
  return units;
}

}  // namespace guideprint::pdf
