#pragma once

// Comparing documents byte for byte, with a readable diff when they differ.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace guideprint::test_support {

/// The bytes with control and non-ASCII bytes written as escapes (\b, \f, \r, \n, \xHH).
std::string escaped(std::string_view bytes);

/// Success when the two byte strings are equal; otherwise the first differing line (lines cut
/// after each LF) of both, escaped, with its number and byte offset.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

}  // namespace guideprint::test_support
