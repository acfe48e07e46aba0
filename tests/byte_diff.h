#pragma once

// Comparing documents byte for byte, with a readable diff when they differ.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace guideprint::testing {

/// The bytes with control and non-ASCII bytes written as escapes (\b, \f, \r, \n, \xHH).
std::string escaped(std::string_view bytes);

/// Success when the two byte strings are equal; otherwise the first differing line (lines cut
/// after each LF) of both, escaped, with its number and byte offset.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

/// Bold by overstrike of every character: c BS c.
std::string bold(std::string_view text);
/// Underline by overstrike of every character: "_" BS c.
std::string underlined(std::string_view text);
/// The text with every LF as CR LF, as the document stream writes it.
std::string dos(std::string_view text);
/// `count` copies of `text`.
std::string repeated(std::string_view text, std::size_t count);

}  // namespace guideprint::testing

namespace guideprint::testing {

/// FF LF, the running header of page `number` for `title`, two empty lines (LF line ends).
std::string page_head(std::string_view title, unsigned long long number);
/// A node's heading block: the letter-spaced title (bold unless plain), the rule, an empty line.
std::string node_heading(std::string_view title, bool plain_mode);

}  // namespace guideprint::testing
