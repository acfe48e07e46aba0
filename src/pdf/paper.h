#pragma once

// The paper guideprint-pdf prints on, by the names and sizes Debian's libpaper knows, and the
// system's paper as libpaper tells it.

#include <optional>
#include <string>

#include "pdf/sheet_layout.h"

namespace guideprint::pdf {

/// A paper's name and where it came from, for messages: "-p", "PAPERSIZE", the file libpaper
/// read it from, or "libpaper's default".
struct paper_name {
  std::string name;
  std::string source;
};

/// The paper asked for: `option` (given with -p) when not empty, else the system's as libpaper
/// tells it: PAPERSIZE when set and not empty, else the first word of the file PAPERCONF (or
/// else /etc/papersize) names, else libpaper's default.
paper_name chosen_paper(const std::string& option);

/// The size of the paper `name` (any name libpaper knows, in any case), upright, in points;
/// nothing for a name it does not know.
std::optional<paper_size> paper_named(const std::string& name);

}  // namespace guideprint::pdf
