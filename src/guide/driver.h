#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "guide/body_renderer.h"
#include "guide/conversion_observer.h"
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
document_style document_style_from_name(const char* invocation_name);

/// How body lines are taken: runs of whole lines straight from the input block (the program),
/// or every line through the input stream one at a time (tests and the fuzzer compare the two).
enum class conversion_path { blocks, line_by_line };

/// Converts the guide read from `input` into the print document written to `output` (not
/// flushed), in `style` and by its line rule. Returns exit_converted, exit_no_node, or
/// exit_stream_failed as soon as a read or a write fails; what was written before stays
/// written. With an `observer`, or in the reading layout, body lines are taken line by line,
/// whatever `path` says, so that every link is seen.
int convert_guide(dos_input& input,
                  dos_output& output,
                  render_style style,
                  conversion_path path = conversion_path::blocks,
                  conversion_observer* observer = nullptr);

/// A guide converted in memory: the exit status and the whole document.
struct converted_guide {
  int status = exit_no_node;
  std::string document;
};

/// How an in-memory conversion reads: the path for body lines, and at most `piece` bytes per
/// read (tests and the fuzzer cross block boundaries with small pieces).
struct memory_reading {
  conversion_path path = conversion_path::blocks;
  std::size_t piece = SIZE_MAX;
};

/// Converts `guide`, held in memory, to its document in `style`, telling `observer` (when set)
/// what it finds. Returns exit_converted or exit_no_node with the document; running out of
/// memory throws std::bad_alloc, and nothing else fails.
converted_guide convert_guide_in_memory(std::string_view guide,
                                        render_style style,
                                        conversion_observer* observer = nullptr,
                                        memory_reading reading = {});

/// Converts `text`, a plain text file held in memory, to the document of one node titled
/// `title` (its file name): no title page, the node's heading, then every line of the text as
/// it stands, no command read in it, taken by the style's line rule (pieces of 159 characters,
/// or whole and folded at 159 columns). The observer is told of its pages. Running out of memory
/// throws std::bad_alloc.
converted_guide convert_text_in_memory(std::string_view text,
                                       std::string_view title,
                                       render_style style,
                                       conversion_observer* observer = nullptr);

/// Reports a failed read or write as one line on `errors` ("guideprint: write error: ...") and
/// returns exit_stream_failed; otherwise returns `status` unchanged.
int report_stream_failure(int status,
                          const dos_input& input,
                          const dos_output& output,
                          std::FILE* errors);

}  // namespace guideprint
