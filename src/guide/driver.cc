#include "guide/driver.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

#include <sys/stat.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "guide/body_renderer.h"
#include "guide/quoted_text.h"
#include "guide/render_ahead.h"
#include "guide/title_page.h"
#include "print/control_bytes.h"
#include "print/line_copy.h"
#include "print/page_writer.h"

namespace guideprint {

namespace {

constexpr std::string_view rule(
    "_______________________________________________________________________________");
static_assert(rule.size() == page_width);

/// Everything one run converts with, besides the two streams.
struct conversion {
  conversion(dos_output& output, bool plain, const conversion_options& how)
      : page(output), plain_mode(plain), options(how) {}

  page_writer page;
  bool plain_mode;
  render_state state;  // whether a node is open, its style, the emphasis
  title_page title;
  composed_line composed;
  const conversion_options& options;
};

/// The spaces after every letter of the spaced title: the longer the title, the fewer.
std::size_t title_gap(std::size_t title_size) {
  if (title_size < 27) return 2;
  if (title_size < 40) return 1;
  return 0;
}

/// Builds the letter-spaced title, bold by overstrike unless in plain mode. Each letter is
/// stored with two spaces after it, of which the next letter overwrites those not in the gap.
void compose_spaced_title(conversion& run) {
  const std::string_view title = run.page.node_title.view();
  const std::size_t gap = title_gap(title.size());
  char* const start = run.composed.bytes.data();
  char* out = start;
  for (const char c : title) {
    out[0] = c;
    if (run.plain_mode) {
      out[1] = ' ';
      out[2] = ' ';
      out += 1 + gap;
    } else {
      out[1] = BS;
      out[2] = c;
      out[3] = ' ';
      out[4] = ' ';
      out += 3 + gap;
    }
  }
  run.composed.size = static_cast<std::size_t>(out - start);
}

/// Opens the node's first page and writes its heading: the spaced title, the rule, an empty
/// line.
void write_node_heading(conversion& run) {
  start_page(run.page);
  run.page.line_on_page = 1;
  compose_spaced_title(run);
  emit_line(run.page, run.composed.view());
  emit_line(run.page, rule);
  emit_line(run.page, {});
}

void start_node(conversion& run, std::string_view line) {
  run.state.in_node = true;
  run.page.node_title.assign(node_title_of(line));
  run.state.style = style_for_node(run.plain_mode, run.page.node_title.view());
  write_node_heading(run);
}

void handle_node_phase_line(conversion& run, std::string_view line) {
  if (line.starts_with(node_command)) {
    start_node(run, line);
  } else if (line.starts_with(endnode_command)) {
    run.state.in_node = false;
  } else if (run.state.in_node) {
    emit_line(run.page, render_body_line(line, run.state.style, run.state.flags, run.composed));
  }
}

/// Input taken at most by one block render; the output needs three times as much room.
constexpr std::size_t body_lines_chunk = dos_output::block_size / 4;

/// Writes `count` rendered lines (sizes in `sizes`) from `out`, a page at most at a time, as
/// the emit_line calls of the lines would; moves both past them.
void write_rendered_lines(page_writer& page,
                          const char*& out,
                          const std::uint16_t*& sizes,
                          std::size_t count) {
  while (count > 0) {
    const std::size_t lines = std::min(count, static_cast<std::size_t>(lines_left_on_page(page)));
    std::size_t bytes = 0;
    for (std::size_t line = 0; line < lines; ++line) bytes += sizes[line];
    page.out.write_borrowed(out, bytes);
    add_counted_lines(page, static_cast<int>(lines));
    out += bytes;
    sizes += lines;
    count -= lines;
  }
}

/// Writes a region rendered ahead, from its step `from` on, as the line-by-line conversion of
/// its lines would.
void write_region(conversion& run, const rendered_region& region, std::size_t from) {
  const region_step* const first = &region.steps[from];
  const char* out = region.output.data() + (from == 0 ? 0 : first->written_before);
  const std::uint16_t* sizes = region.line_sizes.data() + (from == 0 ? 0 : first->lines_before);
  for (std::size_t step = from; step < region.step_count; ++step) {
    const region_step& next = region.steps[step];
    switch (next.what) {
      case region_step::kind::lines: write_rendered_lines(run.page, out, sizes, next.count); break;
      case region_step::kind::node:
        start_node(run, {region.node_text.data() + next.offset, next.size});
        break;
      case region_step::kind::end_of_node: run.state.in_node = false; break;
    }
  }
  run.state.flags = region.end_state.flags;
}

/// Whether the conversion, in state `now`, writes what `region` holds from its step `from`
/// on: from its start, when it was rendered from `now`, or starts with a node line and only
/// the emphasis carries into it; from a node, when the emphasis before the node is the same.
bool region_fits(const rendered_region& region, std::size_t from, const render_state& now) {
  if (from > 0) {
    const region_step& node = region.steps[from];
    return node.bold_on_before == now.flags.bold_on &&
           node.underline_on_before == now.flags.underline_on;
  }
  if (region.opens_with_node) return region.start_state.flags == now.flags;
  return region.start_state == now;
}

/// Takes the lines of the region rendered ahead from where the input now stands, when they
/// fit; otherwise its bytes are read as usual. Returns whether lines were taken.
bool take_region(conversion& run, dos_input& input) {
  ahead_reader* const reader = run.options.reader;
  if (reader == nullptr || !input.buffered().empty()) return false;
  std::size_t from = 0;
  const rendered_region* const region = reader->region_here(from);
  if (region == nullptr) return false;
  const bool fits = region_fits(*region, from, run.state);
  if (ahead_report* const report = run.options.report; report != nullptr) {
    if (!fits) {
      ++report->regions_dropped;
    } else if (from == 0) {
      ++report->regions_taken;
    } else {
      ++report->regions_taken_late;
    }
  }
  if (!fits) return false;
  const std::size_t start = from == 0 ? 0 : region->steps[from].input_offset;
  if (region->consumed == start) return false;
  write_region(run, *region, from);
  // The region's bytes go out before the thread renders the next one over them.
  run.page.out.flush();
  reader->skip(region->consumed - start);
  return true;
}

/// Renders the body lines that follow in the bytes already read straight from the input block
/// to the output block, a page at most at a time, until a line that the line-by-line path must
/// take (a node line, a line read in pieces, the last line of the bytes read). The common case
/// of running text; each line comes out exactly as handle_node_phase_line would write it. Where
/// the input stands at lines rendered ahead that fit, writes those instead.
void emit_body_lines(conversion& run, dos_input& input) {
  for (;;) {
    if (take_region(run, input)) continue;
    if (!run.state.in_node) return;
    const std::string_view buffered = input.buffered();
    if (buffered.empty()) return;
    const std::size_t chunk = std::min(buffered.size(), body_lines_chunk);
    char* const out = run.page.out.reserve(3 * chunk + line_copy_slack);
    if (out == nullptr) return;
    const line_copy copied =
        render_body_lines(buffered.data(),
                          chunk,
                          out,
                          static_cast<std::size_t>(lines_left_on_page(run.page)),
                          run.state.style,
                          run.state.flags);
    if (copied.lines == 0) return;
    run.page.out.commit(copied.written);
    input.consume(copied.consumed);
    add_counted_lines(run.page, static_cast<int>(copied.lines));
  }
}

#ifdef __linux__
/// Reads up to two numbers from the start of the file at `path`. Returns how many it read (a
/// word such as "max" stops it).
int read_numbers(const char* path, long& first, long& second) {
  std::FILE* const file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  const int read = std::fscanf(file, "%ld %ld", &first, &second);
  std::fclose(file);
  return read < 0 ? 0 : read;
}
#endif

/// The processors the run may use at once: those it may be scheduled on, and on Linux no more
/// than the CPU quota of its control group (a container's) allows.
unsigned usable_processors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned count = ::sched_getaffinity(0, sizeof set, &set) == 0
                       ? static_cast<unsigned>(CPU_COUNT(&set))
                       : std::thread::hardware_concurrency();
  // Version 2 holds "max 100000", or "150000 100000" for one and a half processors; version 1
  // holds the quota (-1 for none) and the period in two files.
  long quota = -1;
  long period = 0;
  long unused = 0;
  if (read_numbers("/sys/fs/cgroup/cpu.max", quota, period) != 2 &&
      (read_numbers("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", quota, unused) != 1 ||
       read_numbers("/sys/fs/cgroup/cpu/cpu.cfs_period_us", period, unused) != 1)) {
    quota = -1;
  }
  if (quota > 0 && period > 0) count = std::min(count, static_cast<unsigned>(quota / period));
  return count;
#else
  return std::thread::hardware_concurrency();
#endif
}

}  // namespace

bool worth_reading_ahead(int descriptor) {
  struct stat status {};
  return usable_processors() > 1 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool plain_mode_from_name(const char* invocation_name) {
  return invocation_name != nullptr && std::strstr(invocation_name, "ASC") != nullptr;
}

int convert_guide(dos_input& input,
                  dos_output& output,
                  bool plain_mode,
                  const conversion_options& options) {
  conversion run(output, plain_mode, options);
  // The reader guesses from the conversion's state while the conversion lasts.
  struct following {
    ahead_reader* reader;
    ~following() {
      if (reader != nullptr) reader->follow(nullptr);
    }
  } const follower{options.reader};
  if (options.reader != nullptr) options.reader->follow(&run.state);
  std::string_view line;
  read_status status;
  while ((status = input.read_line(line)) == read_status::line) {
    write_title_page_line(run.title, run.page, line);
    if (output.failed()) return exit_stream_failed;
    if (line.starts_with(node_command)) break;
  }
  if (status != read_status::line) {
    return status == read_status::end ? exit_no_node : exit_stream_failed;
  }

  constexpr char title_page_end[] = {FF, LF};
  output.write({title_page_end, sizeof title_page_end});
  run.page.page_number = 1;
  do {
    handle_node_phase_line(run, line);
    emit_body_lines(run, input);
    if (output.failed()) return exit_stream_failed;
  } while ((status = input.read_line(line)) == read_status::line);
  if (status == read_status::error) return exit_stream_failed;

  output.write({&FF, 1});
  return output.failed() ? exit_stream_failed : exit_converted;
}

int report_stream_failure(int status,
                          const dos_input& input,
                          const dos_output& output,
                          std::FILE* errors) {
  const char* what = input.failed() ? "read" : output.failed() ? "write" : nullptr;
  if (what == nullptr) return status;
  const int error_number = input.failed() ? input.error_number() : output.error_number();
  std::fprintf(errors, "guideprint: %s error: %s\n", what, std::strerror(error_number));
  return exit_stream_failed;
}

}  // namespace guideprint
