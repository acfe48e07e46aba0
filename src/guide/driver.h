#pragma once

#include <cstddef>
#include <cstdio>

#include "guide/dos_input.h"
#include "print/dos_output.h"

namespace guideprint {

/// Exit statuses: the guide held a node; the input ended in the front matter; a read or a
/// write failed.
inline constexpr int exit_converted = 0;
inline constexpr int exit_no_node = 1;
inline constexpr int exit_stream_failed = 2;

/// Plain mode is chosen when the invocation name contains "ASC" (case-sensitive, anywhere);
/// a missing name (an empty argument vector) means overstrike mode.
bool plain_mode_from_name(const char* invocation_name);

/// How body lines are taken: runs of whole lines straight from the input block (the program),
/// or every line through the input stream one at a time (tests and the fuzzer compare the two).
enum class conversion_path { blocks, line_by_line };

/// Converts the guide read from `input` into the print document written to `output` (not
/// flushed). Returns exit_converted, exit_no_node, or exit_stream_failed as soon as a read or a
/// write fails; what was written before stays written.
int convert_guide(dos_input& input,
                  dos_output& output,
                  bool plain_mode,
                  conversion_path path = conversion_path::blocks);

/// Reports a failed read or write as one line on `errors` ("guideprint: write error: ...") and
/// returns exit_stream_failed; otherwise returns `status` unchanged.
int report_stream_failure(int status,
                          const dos_input& input,
                          const dos_output& output,
                          std::FILE* errors);

}  // namespace guideprint
