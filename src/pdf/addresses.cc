#include "pdf/addresses.h"

#include <array>

namespace guideprint::pdf {

namespace {

bool is_alphanumeric(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

/// Whether `c` may stand in a web address: ASCII that is neither blank nor a control, and none
/// of the characters that delimit an address in text.
bool in_address(char32_t c) {
  return c > U' ' && c < 0x7F &&
         std::u32string_view(U"<>\"{}|\\^`").find(c) == std::u32string_view::npos;
}

/// Whether `c` ends a sentence rather than an address where it stands last.
bool ends_sentence(char32_t c) {
  return std::u32string_view(U".,;:!?')]").find(c) != std::u32string_view::npos;
}

bool in_local_part(char32_t c) {
  return is_alphanumeric(c) || std::u32string_view(U"._%+-").find(c) != std::u32string_view::npos;
}

bool in_domain(char32_t c) {
  return is_alphanumeric(c) || c == U'.' || c == U'-';
}

/// `letters` [first, last) as ASCII.
std::string ascii(std::u32string_view letters, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i < last; ++i) text += static_cast<char>(letters[i]);
  return text;
}

/// The length of the scheme of a web address at `at` ("http://" and the like, any case), or 0.
std::size_t scheme_at(std::u32string_view letters, std::size_t at) {
  constexpr std::array<std::u32string_view, 3> schemes = {U"http://", U"https://", U"ftp://"};
  for (const std::u32string_view scheme : schemes) {
    if (letters.size() - at < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char32_t c = letters[at + i];
      if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
      same = c == scheme[i];
    }
    if (same) return scheme.size();
  }
  return 0;
}

/// Whether `domain` has at least two labels, none empty, the last of two letters or more.
bool is_mail_domain(std::u32string_view domain) {
  const std::size_t dot = domain.rfind(U'.');
  if (dot == domain.npos || dot == 0 || domain.size() - dot < 3) return false;
  if (domain.find(U"..") != domain.npos || domain.front() == U'-') return false;
  for (std::size_t i = dot + 1; i < domain.size(); ++i) {
    if (!is_alphanumeric(domain[i]) || (domain[i] >= U'0' && domain[i] <= U'9')) return false;
  }
  return true;
}

}  // namespace

std::vector<address_span> addresses_in(std::u32string_view letters) {
  std::vector<address_span> found;
  std::size_t taken = 0;  // letters before this belong to an address found
  for (std::size_t at = 0; at < letters.size(); ++at) {
    if (at < taken) continue;
    const std::size_t scheme =
        (at == 0 || !is_alphanumeric(letters[at - 1])) ? scheme_at(letters, at) : 0;
    if (scheme > 0) {
      std::size_t end = at + scheme;
      while (end < letters.size() && in_address(letters[end])) ++end;
      while (end > at + scheme && ends_sentence(letters[end - 1])) --end;
      if (end > at + scheme) {
        found.push_back({{at, end}, ascii(letters, at, end)});
        taken = end;
      }
      continue;
    }
    if (letters[at] != U'@') continue;
    std::size_t first = at;
    while (first > taken && in_local_part(letters[first - 1])) --first;
    while (first < at && letters[first] == U'.') ++first;
    std::size_t last = at + 1;
    while (last < letters.size() && in_domain(letters[last])) ++last;
    while (last > at + 1 && (letters[last - 1] == U'.' || letters[last - 1] == U'-')) --last;
    if (first == at || !is_mail_domain(letters.substr(at + 1, last - at - 1))) continue;
    found.push_back({{first, last}, "mailto:" + ascii(letters, first, last)});
    taken = last;
  }
  return found;
}

}  // namespace guideprint::pdf
