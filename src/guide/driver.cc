#include "guide/driver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "guide/body_renderer.h"
#include "guide/commands.h"
#include "guide/title_page.h"
#include "print/control_bytes.h"
#include "print/overstrike.h"
#include "print/page_writer.h"
#include "print/slack.h"

namespace guideprint {

namespace {

constexpr std::string_view rule(
    "_______________________________________________________________________________");
static_assert(rule.size() == page_width);

/// Keeps the link labels of the line being rendered, until the line's place is known.
class link_collector final : public link_listener {
 public:
  struct label {
    const char* begin;
    const char* end;
    std::string_view command;
  };
  void link_written(const char* begin, const char* end, std::string_view command) override {
    labels.push_back({begin, end, command});
  }
  std::vector<label> labels;
};

/// Everything one run converts with, besides the two streams.
struct conversion {
  conversion(dos_input& source,
             dos_output& output,
             document_style style,
             conversion_observer* watcher)
      : input(source), page(output), observer(watcher) {
    render.style.document = style;
    page.listener = observer;
    if (observer != nullptr) render.links = &links;
  }

  const dos_input& input;
  page_writer page;
  conversion_observer* observer;  // null in the filter
  bool in_node = false;
  render_state render;  // the document's style, the current node's, and the emphasis
  title_page title;
  composed_line composed;
  link_collector links;
};

/// Tells the observer where the labels of the body line just rendered stand in the document:
/// on the line that emit_line is about to write from the document's current end.
void report_links(conversion& run) {
  const char* const line = run.composed.bytes.data();
  const std::uint64_t line_offset = run.page.out.bytes_written();
  for (const link_collector::label& label : run.links.labels) {
    run.observer->link_placed({line_offset + static_cast<std::uint64_t>(label.begin - line),
                               line_offset + static_cast<std::uint64_t>(label.end - line),
                               link_target_of(label.command)});
  }
  run.links.labels.clear();
}

/// `bytes`, part of the line just read, and where they stand in the input.
guide_text read_text(const dos_input& input, std::string_view bytes) {
  return {bytes, bytes.empty() ? 0 : input.source_offset(bytes.data())};
}

/// The spaces after every letter of the spaced title: the longer the title, the fewer.
std::size_t title_gap(std::size_t title_size) {
  if (title_size < 27) return 2;
  if (title_size < 40) return 1;
  return 0;
}

/// Builds the letter-spaced title, bold by overstrike unless in plain mode, each letter followed
/// by the gap.
void compose_spaced_title(conversion& run) {
  const std::string_view title = run.page.node_title.view();
  const std::size_t gap = title_gap(title.size());
  const text_look look =
      run.render.style.document == document_style::plain ? text_look::bare : text_look::bold;
  char* const start = run.composed.bytes.data();
  run.composed.size = static_cast<std::size_t>(write_overstruck(start, title, look, gap) - start);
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
  run.in_node = true;
  run.page.node_title.assign(node_title_of(line));
  run.render.style = style_for_node(run.render.style.document, run.page.node_title.view());
  if (run.observer != nullptr) {
    run.observer->node_started(read_text(run.input, node_name_of(line)),
                               read_text(run.input, node_title_of(line)),
                               run.page.page_number);
  }
  write_node_heading(run);
}

void handle_node_phase_line(conversion& run, std::string_view line) {
  switch (line_command_of(line)) {
    case line_command::node: start_node(run, line); return;
    case line_command::endnode: run.in_node = false; return;
    case line_command::none:
    case line_command::database:
    case line_command::author:
    case line_command::remark_fence:
    case line_command::remark: break;
  }
  if (!run.in_node) return;
  const std::string_view rendered = render_body_line(line, run.render, run.composed);
  if (run.observer != nullptr) report_links(run);
  emit_line(run.page, rendered);
}

/// The least input a block render is given room for: much more than the longest whole line, so
/// that it always takes a line, and little enough to leave the output blocks nearly full when
/// they go out.
constexpr std::size_t least_body_input = 4096;

/// Renders the body lines that follow in the bytes already read straight from the input block
/// to the output block, a page at most at a time, until a line that the line-by-line path must
/// take (a node line, a line read in pieces, the last line of the bytes read). The common case
/// of running text; each line comes out exactly as handle_node_phase_line would write it.
void emit_body_lines(conversion& run, dos_input& input) {
  while (run.in_node) {
    const std::string_view buffered = input.buffered();
    if (buffered.empty()) return;
    std::size_t room = 0;
    char* const out = line_room(run.page, 3 * least_body_input + line_copy_slack, room);
    if (out == nullptr) return;
    // Each input byte may take three output bytes.
    const std::size_t chunk = std::min(buffered.size(), (room - line_copy_slack) / 3);
    const rendered_lines copied =
        render_body_lines(buffered.substr(0, chunk),
                          out,
                          static_cast<std::size_t>(lines_left_on_page(run.page)),
                          run.render);
    if (copied.lines == 0) return;
    emit_stored_lines(run.page, copied.written, static_cast<int>(copied.lines));
    input.consume(copied.consumed);
  }
}

/// Tells the observer of a front-matter line that names the guide or its author.
void report_front_matter(conversion& run, line_command command, std::string_view line) {
  if (command == line_command::database || command == line_command::author) {
    run.observer->front_matter(command, read_text(run.input, title_page_argument(line)));
  }
}

}  // namespace

document_style document_style_from_name(const char* invocation_name) {
  const bool plain = invocation_name != nullptr && std::strstr(invocation_name, "ASC") != nullptr;
  return plain ? document_style::plain : document_style::overstrike;
}

int convert_guide(dos_input& input,
                  dos_output& output,
                  document_style style,
                  conversion_path path,
                  conversion_observer* observer) {
  conversion run(input, output, style, observer);
  if (observer != nullptr) path = conversion_path::line_by_line;
  std::string_view line;
  read_status status;
  while ((status = input.read_line(line)) == read_status::line) {
    write_title_page_line(run.title, run.page, line);
    const line_command command = line_command_of(line);
    if (observer != nullptr) report_front_matter(run, command, line);
    if (output.failed()) return exit_stream_failed;
    if (command == line_command::node) break;
  }
  if (status != read_status::line) {
    return status == read_status::end ? exit_no_node : exit_stream_failed;
  }

  constexpr char title_page_end[] = {FF, LF};
  output.write({title_page_end, sizeof title_page_end});
  run.page.page_number = 1;
  do {
    handle_node_phase_line(run, line);
    if (path == conversion_path::blocks) emit_body_lines(run, input);
    if (output.failed()) return exit_stream_failed;
  } while ((status = input.read_line(line)) == read_status::line);
  if (status == read_status::error) return exit_stream_failed;

  output.write({&FF, 1});
  return output.failed() ? exit_stream_failed : exit_converted;
}

converted_guide convert_guide_in_memory(std::string_view guide,
                                        document_style style,
                                        conversion_observer* observer,
                                        memory_reading reading) {
  memory_source source(guide, reading.piece);
  string_sink sink;
  // The streams' blocks are large: on the heap, not the stack.
  const auto input = std::make_unique<dos_input>(source);
  const auto output = std::make_unique<dos_output>(sink);
  const int status = convert_guide(*input, *output, style, reading.path, observer);
  output->flush();
  return {status, std::move(sink.bytes)};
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
