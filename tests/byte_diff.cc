/*
 * Compares two byte strings and, when they differ, builds a message around the first differing
 * byte. Both sides agree up to that offset, so line_at cuts the line with the same number out of
 * each, and escaped keeps its control bytes visible in the message.
 */
#include "byte_diff.h"

#include <algorithm>
#include <cstdio>

namespace guideprint::test_support {

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would otherwise be negative and print with its
    // sign bits as eight hex digits.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

std::string_view line_at(std::string_view bytes, std::size_t offset) {
  // Searching back from offset - 1 keeps an LF at the offset with the line it ends: in "ab", LF,
  // "cd", offset 2 gives "ab" with its LF and offset 3 gives "cd".
  const std::size_t start = bytes.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t begin = start == std::string_view::npos || offset == 0 ? 0 : start + 1;
  const std::size_t end = bytes.find('\n', offset);
  return bytes.substr(begin, end == std::string_view::npos ? end : end + 1 - begin);
}

}  // namespace

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // With both ends given, the search stops at the end of the shorter side, so a document that is a
  // prefix of the other differs at its own size.
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto offset = static_cast<std::size_t>(mismatch.first - expected.begin());
  const auto line_number = std::count(expected.begin(), mismatch.first, '\n') + 1;
  return ::testing::AssertionFailure()
         << "documents differ at byte " << offset << " (line " << line_number << "); sizes "
         << expected.size() << " expected, " << actual.size() << " actual\n"
         << "  expected: \"" << escaped(line_at(expected, offset)) << "\"\n"
         << "  actual:   \"" << escaped(line_at(actual, offset)) << "\"";
}

}  // namespace guideprint::test_support
