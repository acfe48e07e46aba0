#pragma once

#include <cstddef>
#include <string_view>

#include "print/slack.h"

namespace guideprint {

/// How a character is printed: bare (c), bold (c BS c) or underlined ("_" BS c).
enum class text_look { bare, bold, underline };

/// Writes `text` at `out` with every character as `look` asks: one byte each when bare, three
/// when bold or underlined, and `gap` spaces after each one (a letter-spaced title). Returns
/// the end of what it wrote; may read 15 bytes past the text, which must be readable, and store
/// overstrike_slack bytes past what it wrote.
char* write_overstruck(char* out, std::string_view text, text_look look, std::size_t gap = 0);

}  // namespace guideprint
