#include "byte_diff.h"

#include <algorithm>
#include <cstdio>

namespace guideprint::testing {

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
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
  const std::size_t start = bytes.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t begin = start == std::string_view::npos || offset == 0 ? 0 : start + 1;
  const std::size_t end = bytes.find('\n', offset);
  return bytes.substr(begin, end == std::string_view::npos ? end : end + 1 - begin);
}

}  // namespace

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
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

std::string bold(std::string_view text) {
  std::string out;
  for (const char c : text) out += {c, '\b', c};
  return out;
}

std::string underlined(std::string_view text) {
  std::string out;
  for (const char c : text) out += {'_', '\b', c};
  return out;
}

std::string dos(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string repeated(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

}  // namespace guideprint::testing

namespace guideprint::testing {

std::string page_head(std::string_view title, unsigned long long number) {
  const std::string digits = std::to_string(number);
  const std::string header =
      number % 2 == 1
          ? std::string(title.size() < 70 ? 70 - title.size() : 0, ' ') + std::string(title) +
                std::string(digits.size() < 9 ? 9 - digits.size() : 0, ' ') + digits
          : digits + std::string(digits.size() < 9 ? 9 - digits.size() : 0, ' ') +
                std::string(title);
  return "\f\n" + header + "\n\n\n";
}

std::string node_heading(std::string_view title, bool plain_mode) {
  const std::string gap = title.size() < 27 ? "  " : title.size() < 40 ? " " : "";
  std::string spaced;
  for (const char c : title) spaced += (plain_mode ? std::string(1, c) : bold({&c, 1})) + gap;
  return spaced + "\n" + std::string(79, '_') + "\n\n";
}

}  // namespace guideprint::testing
