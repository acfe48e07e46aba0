#pragma once

#include <cstddef>
#include <cstdio>

#include "guide/dos_input.h"
#include "guide/render_ahead.h"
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

/// How often a conversion used the regions it rendered ahead.
struct ahead_report {
  std::size_t regions_taken = 0;
  std::size_t regions_dropped = 0;     // offers declined: rendered from a wrong state
  std::size_t regions_taken_late = 0;  // taken from a node on after such a decline
};

/// How a conversion runs; the output is the same either way.
struct conversion_options {
  /// The input's source when a second thread reads and renders every other block of it, or
  /// null.
  ahead_reader* reader = nullptr;
  /// Where to count the regions rendered ahead, or null.
  ahead_report* report = nullptr;
};

/// Whether reading `descriptor` ahead on a second thread pays: the run may use two processors
/// or more at once (counting the processors it may be scheduled on and a container's CPU
/// quota), and the descriptor is a regular file (whose reads never wait long, so the thread
/// can always be stopped).
bool worth_reading_ahead(int descriptor);

/// Converts the guide read from `input` into the print document written to `output` (not
/// flushed). Returns exit_converted, exit_no_node, or exit_stream_failed as soon as a read or a
/// write fails; what was written before stays written.
int convert_guide(dos_input& input,
                  dos_output& output,
                  bool plain_mode,
                  const conversion_options& options = {});

/// Reports a failed read or write as one line on `errors` ("guideprint: write error: ...") and
/// returns exit_stream_failed; otherwise returns `status` unchanged.
int report_stream_failure(int status,
                          const dos_input& input,
                          const dos_output& output,
                          std::FILE* errors);

}  // namespace guideprint
