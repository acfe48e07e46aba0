#pragma once

// Addresses a reader of the PDF expects to click: web and FTP addresses, and e-mail addresses,
// as the letters of a row show them.

#include <string>
#include <string_view>
#include <vector>

#include "print/print_head.h"

namespace guideprint::pdf {

/// An address in a row: the cells it takes, and the URI a link to it opens.
struct address_span {
  bool operator==(const address_span&) const = default;

  column_span columns;
  std::string uri;
};

/// The addresses among `letters` (one per cell), left to right: "http://", "https://" and
/// "ftp://" in any case, after no letter or digit, up to the first blank, quote, angle bracket
/// or letter beyond ASCII, less the punctuation that ends a sentence; and e-mail addresses, a
/// local part and a domain of at least two labels around an "@", the last label of letters
/// (opened as "mailto:").
std::vector<address_span> addresses_in(std::u32string_view letters);

}  // namespace guideprint::pdf
