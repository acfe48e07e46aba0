#pragma once

// guideprint-pdf's command line and the paper it chooses.

#include <optional>
#include <string>
#include <vector>

#include "pdf/sheet_layout.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

inline constexpr const char* usage =
    "usage: guideprint-pdf [-p a4|letter] [-e auto|latin1|utf-8] [-o out.pdf] [guide]";

struct options {
  std::string paper;  // as given with -p; empty when not given
  guide_encoding encoding = guide_encoding::automatic;
  std::string output = "-";  // "-": standard output
  std::string guide = "-";   // "-": standard input
  bool help = false;
};

/// Reads the arguments after the program's name. Options may stand before or after the guide
/// and take their value joined or as the next argument; "--" ends them. Returns the options,
/// or sets `error` to a sentence and returns nothing.
std::optional<options> parse_options(const std::vector<std::string>& arguments, std::string& error);

/// The paper's name from the system when -p gives none: PAPERSIZE when set, else the first
/// word of the paper file (`paper_file`, from PAPERCONF, else /etc/papersize) that is not a
/// comment, else "letter".
std::string system_paper(const char* papersize, const char* paper_file);

/// The size of the paper named (a4, letter, in any case), or nothing.
std::optional<paper_size> paper_named(const std::string& name);

}  // namespace guideprint::pdf
