#include "pdf/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guideprint::pdf {
namespace {

/// `text` (ASCII) as the letters of a row.
std::u32string letters_of(const std::string& text) {
  return std::u32string(text.begin(), text.end());
}

// Web and FTP addresses: the scheme in any case after no letter or digit, up to a blank, quote
// or angle bracket, less the punctuation that ends a sentence.
TEST(AddressesIn, FindsWebAddresses) {
  const struct {
    std::string row;
    std::vector<address_span> expected;
  } cases[] = {
      {"see http://a.org/x.", {{{4, 18}, "http://a.org/x"}}},
      {"HTTPS://A.org/?q=1&r=2, then", {{{0, 22}, "HTTPS://A.org/?q=1&r=2"}}},
      {"(ftp://ftp.x.de/pub/)", {{{1, 20}, "ftp://ftp.x.de/pub/"}}},
      {"<http://a.b/c>\"", {{{1, 13}, "http://a.b/c"}}},
      {"xhttp://a.org", {}},
      {"http://", {}},
      {"http://...", {}},
      {"gopher://a.org", {}},
      {"http://a.b http://c.d", {{{0, 10}, "http://a.b"}, {{11, 21}, "http://c.d"}}},
      {"http:/a.org", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, addresses_in(letters_of(c.row))) << c.row;
}

// E-mail addresses: a local part and a domain of two labels or more around "@", the last label
// of letters only; opened as mailto.
TEST(AddressesIn, FindsMailAddresses) {
  const struct {
    std::string row;
    std::vector<address_span> expected;
  } cases[] = {
      {"Write to angel@saug.org now", {{{9, 23}, "mailto:angel@saug.org"}}},
      {"<j.doe+x@mail.example.co.uk>.", {{{1, 27}, "mailto:j.doe+x@mail.example.co.uk"}}},
      {"ask me@host.de.", {{{4, 14}, "mailto:me@host.de"}}},
      {".a@b.cd", {{{1, 7}, "mailto:a@b.cd"}}},
      {"a@localhost", {}},
      {"a@b.c", {}},
      {"a@b.c0m", {}},
      {"a@-b.cd", {}},
      {"a@b..cd", {}},
      {"@b.cd", {}},
      {"x @ y.de", {}},
      {"@{b}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, addresses_in(letters_of(c.row))) << c.row;
}

// A letter beyond ASCII ends a web address; an e-mail address inside a web address is part of
// it, found once.
TEST(AddressesIn, StopsAtLettersBeyondAsciiAndFindsEachOnce) {
  const std::u32string row = U"http://a.org/caf\u00e9";
  EXPECT_EQ((std::vector<address_span>{{{0, 16}, "http://a.org/caf"}}), addresses_in(row));
  EXPECT_EQ((std::vector<address_span>{{{0, 23}, "ftp://user@ftp.host.de/"}}),
            addresses_in(letters_of("ftp://user@ftp.host.de/")));
}

}  // namespace
}  // namespace guideprint::pdf
