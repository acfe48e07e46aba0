/*
 * Builds expected output from plain text with LF line ends. The pieces are joined first and dos()
 * goes over the whole once, since it puts a CR before every LF, even one that already has it.
 */
#include "expected_bytes.h"

#include <string>

namespace guideprint::test_support {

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

std::string page_head(std::string_view title, unsigned long long number) {
  const std::string digits = std::to_string(number);
  // Odd pages end the title at column 70 and the number at column 79; even pages start with the
  // number, padded to nine columns. The size checks keep the unsigned subtractions from wrapping
  // on a long title.
  const std::string header =
      number % 2 == 1
          ? std::string(title.size() < 70 ? 70 - title.size() : 0, ' ') + std::string(title) +
                std::string(digits.size() < 9 ? 9 - digits.size() : 0, ' ') + digits
          : digits + std::string(digits.size() < 9 ? 9 - digits.size() : 0, ' ') +
                std::string(title);
  return "\f\n" + header + "\n\n\n";
}

std::string node_heading(std::string_view title, bool plain_mode) {
  // The gap narrows to keep the spaced title within the 79 columns of the rule: 26 characters with
  // two spaces take 78, and so do 39 with one.
  const std::string gap = title.size() < 27 ? "  " : title.size() < 40 ? " " : "";
  std::string spaced;
  for (const char c : title) spaced += (plain_mode ? std::string(1, c) : bold({&c, 1})) + gap;
  return spaced + "\n" + std::string(79, '_') + "\n\n";
}

}  // namespace guideprint::test_support
