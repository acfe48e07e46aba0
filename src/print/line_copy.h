#pragma once

#include <cstddef>

#include "print/overstrike.h"

namespace guideprint {

/// Bytes that copy_lines may read past the end of its input and store past what it reports
/// as written: it moves sixteen bytes at a time.
inline constexpr std::size_t line_copy_slack = 128;

/// What one copy_lines call took and wrote.
struct line_copy {
  std::size_t consumed = 0;  // input bytes taken: whole lines, each with its LF
  std::size_t written = 0;   // output bytes written: the same lines, each LF as CR LF
  std::size_t lines = 0;     // lines taken
};

/// Copies whole lines from `in` (`size` bytes) to `out`, each character as `look` asks and each
/// LF as CR LF: at most `max_lines`, and none from the first line on that holds `a` or `b`, that
/// has more than `max_length` characters, or whose LF is not within `size`. `out` needs room for
/// 3 * size + line_copy_slack bytes, and the line_copy_slack bytes after `in + size` must be
/// readable.
line_copy copy_lines(const char* in,
                     std::size_t size,
                     char* out,
                     std::size_t max_lines,
                     std::size_t max_length,
                     char a,
                     char b,
                     text_look look);

}  // namespace guideprint
