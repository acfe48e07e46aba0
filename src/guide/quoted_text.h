#pragma once

#include <string_view>

namespace guideprint {

/// The text of a quoted argument that runs to the end of the line: `from_quote` starts at the
/// opening double quote; the result is everything after it except the line's last character
/// (the closing quote). A quote that ends the line gives an empty text.
inline std::string_view quoted_text(std::string_view from_quote) {
  if (from_quote.size() < 2) return {};
  return from_quote.substr(1, from_quote.size() - 2);
}

/// The node title of a node line: everything after the line's first double quote but its last
/// character; empty when the line has no double quote.
inline std::string_view node_title_of(std::string_view line) {
  const std::size_t quote = line.find('"');
  return quote == std::string_view::npos ? std::string_view() : quoted_text(line.substr(quote));
}

}  // namespace guideprint
