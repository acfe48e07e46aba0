#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace guideprint {

/// How a character is printed: bare (c), bold (c BS c) or underlined ("_" BS c).
enum class text_look { bare, bold, underline };

/// Bytes that write_overstruck may store past what it returns.
inline constexpr std::size_t overstrike_slack = 48;

/// Writes `text` at `out` with every character overstruck, bold or underlined. Returns the end
/// of what it wrote (three bytes a character); may read 15 bytes past the text, which must be
/// readable, and store overstrike_slack bytes past what it wrote.
char* write_overstruck(char* out, std::string_view text, bool bold);

/// Writes `text` at `out` with every character as `look` asks: one byte each when bare, three
/// when overstruck. Returns the end of what it wrote; reads and stores past it as
/// write_overstruck.
inline char* write_looking(char* out, std::string_view text, text_look look) {
  if (look != text_look::bare) return write_overstruck(out, text, look == text_look::bold);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace guideprint
