#pragma once

// Building the bytes a test expects: overstruck text, DOS line ends, page heads and node headings.

#include <string>
#include <string_view>

namespace guideprint::test_support {

/// Bold by overstrike of every character: c BS c.
std::string bold(std::string_view text);
/// Underline by overstrike of every character: "_" BS c.
std::string underlined(std::string_view text);
/// The text with every LF as CR LF, as the document stream writes it.
std::string dos(std::string_view text);
/// `count` copies of `text`.
std::string repeated(std::string_view text, std::size_t count);

/// FF LF, the running header of page `number` for `title`, two empty lines (LF line ends).
std::string page_head(std::string_view title, unsigned long long number);
/// A node's heading block: the letter-spaced title (bold unless plain), the rule, an empty line.
std::string node_heading(std::string_view title, bool plain_mode);

}  // namespace guideprint::test_support
