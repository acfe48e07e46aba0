#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "guide/commands.h"
#include "guide/dos_input.h"
#include "print/dos_output.h"
#include "print/page_writer.h"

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

/// Where a link label landed in the document.
struct placed_link {
  std::uint64_t page = 0;    // the document page that holds its line
  int line_on_page = 0;      // the counted line of that page it stands on, from 1
  std::size_t column = 0;    // its first character in the composed line, one per character
  std::size_t width = 0;     // its characters
  std::string_view target;   // the node it goes to (link_target_of); empty when none is named
  std::uint64_t offset = 0;  // where its line starts in the document, in bytes
};

/// Told what a conversion finds besides the printed pages: for programs that keep the guide's
/// structure (the PDF's outline and links). Every page start comes through page_started.
class conversion_observer : public page_listener {
 public:
  /// A "@database " or "@author " line of the front matter, and the name the title page prints.
  virtual void front_matter(line_command command, std::string_view name) = 0;
  /// A node starts on page `page`, with its name and title.
  virtual void node_started(std::string_view name, std::string_view title, std::uint64_t page) = 0;
  /// A link's label, closed on its line, was written.
  virtual void link_placed(const placed_link& link) = 0;
};

/// Converts the guide read from `input` into the print document written to `output` (not
/// flushed). Returns exit_converted, exit_no_node, or exit_stream_failed as soon as a read or a
/// write fails; what was written before stays written. With an `observer`, body lines are taken
/// line by line, whatever `path` says, so that every link is seen.
int convert_guide(dos_input& input,
                  dos_output& output,
                  bool plain_mode,
                  conversion_path path = conversion_path::blocks,
                  conversion_observer* observer = nullptr);

/// Reports a failed read or write as one line on `errors` ("guideprint: write error: ...") and
/// returns exit_stream_failed; otherwise returns `status` unchanged.
int report_stream_failure(int status,
                          const dos_input& input,
                          const dos_output& output,
                          std::FILE* errors);

}  // namespace guideprint
