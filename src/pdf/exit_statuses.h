#pragma once

// guideprint-pdf's exit statuses.

#include "guide/driver.h"

namespace guideprint::pdf {

inline constexpr int exit_written = 0;                         // the PDF is written
inline constexpr int exit_no_node = guideprint::exit_no_node;  // a guide given has no node
inline constexpr int exit_usage = 2;       // the command line asks for what cannot be
inline constexpr int exit_unreadable = 3;  // a guide given cannot be read
inline constexpr int exit_failed = 5;      // writing failed, the PDF library did, or memory ran out

}  // namespace guideprint::pdf
