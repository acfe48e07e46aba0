#include "pdf/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "print/control_bytes.h"

namespace guideprint::pdf {

namespace {

/// The code points of Windows-1252's bytes 0x80 to 0x9F; 0 where it has none.
constexpr std::array<char32_t, 32> high_controls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char replacement = '?';

/// The Windows-1252 byte of `code`, or replacement.
char to_windows_1252(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (std::size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] != 0 && high_controls[i] == code) return static_cast<char>(0x80 + i);
  }
  return replacement;
}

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

/// Appends `code` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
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

decoded_guide decode_guide(std::string guide, guide_encoding encoding) {
  // What the conversion never reads: every CR, and the rest of the guide from a 0x1A.
  guide.resize(std::min(guide.find(SUB), guide.size()));
  guide.erase(std::remove(guide.begin(), guide.end(), CR), guide.end());
  const bool utf8 = encoding == guide_encoding::utf8 ||
                    (encoding == guide_encoding::automatic && looks_like_utf8(guide));
  if (!utf8) return {std::move(guide), false, 0, {}};
  decoded_guide decoded{{}, true, 0, {}};
  std::string_view rest = guide;
  if (rest.starts_with(byte_order_mark)) rest.remove_prefix(byte_order_mark.size());
  decoded.text.reserve(rest.size());
  while (!rest.empty()) {
    char32_t code = 0;
    const std::size_t length = decode_sequence(rest, code);
    const char byte = length == 0 ? replacement : to_windows_1252(code);
    if (byte == replacement && (length == 0 || code != replacement)) {
      ++decoded.replaced;
      if (length != 0) decoded.lost.push_back({decoded.text.size(), code});
    }
    decoded.text += byte;
    rest.remove_prefix(length == 0 ? 1 : length);
  }
  return decoded;
}

namespace {

/// Appends the letter `byte` of Windows-1252 to `out` in UTF-8: control bytes, DEL and the
/// bytes Windows-1252 leaves undefined (Latin-1's control codes) as spaces.
void append_windows_1252(std::string& out, char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (value < 0x20 || value == 0x7F) {
    out += ' ';
  } else if (value >= 0x80 && value < 0xA0) {
    const char32_t code = high_controls[value - 0x80];
    append_utf8(out, code == 0 ? U' ' : code);
  } else {
    append_utf8(out, value);
  }
}

}  // namespace

std::string windows_1252_to_utf8(std::string_view text) {
  std::string out;
  for (const char byte : text) append_windows_1252(out, byte);
  return out;
}

std::string text_string(std::string_view text,
                        std::uint64_t offset,
                        const std::vector<lost_letter>& lost) {
  auto letter = std::lower_bound(
      lost.begin(), lost.end(), offset, [](const lost_letter& l, std::uint64_t at) {
        return l.offset < at;
      });
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (letter != lost.end() && letter->offset == offset + i) {
      append_utf8(out, (letter++)->code);
    } else {
      append_windows_1252(out, text[i]);
    }
  }
  // Blanks, control bytes among them once they are spaces, go at both ends.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == out.npos) return {};
  return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

}  // namespace guideprint::pdf
