#include "guide/driver.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "guide/body_renderer.h"
#include "guide/commands.h"
#include "guide/reading_layout.h"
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
    std::string_view text;  // in the line or paragraph rendered
    std::string_view command;
  };
  void link_written(const char* begin,
                    const char* end,
                    std::string_view text,
                    std::string_view command) override {
    labels.push_back({begin, end, text, command});
  }
  std::vector<label> labels;
};

/// What the reading layout keeps besides the printer's conversion: the wrapping asked for, the
/// line read whole, the paragraph being gathered, and the rows a paragraph folds into.
struct reading_text {
  wrapping guide_wrap = wrapping::none;  // asked for before the first node
  wrapping node_wrap = wrapping::none;   // in force in the current node
  padded_text whole_line;                // a line read in pieces, joined
  padded_text paragraph;                 // the lines of a smartwrap paragraph, joined
  /// Where each line of the paragraph starts in it, and in the input.
  std::vector<std::pair<std::size_t, std::uint64_t>> paragraph_lines;
  bool paragraph_open = false;
  render_room room;
  std::vector<row_span> rows;
  std::size_t next_label = 0;  // the first label of the paragraph not yet wholly told of
  bool label_started = false;  // whether a part of that label has been told of
};

/// Where the line being handled stands: its first byte, and that byte's place in the input.
struct line_origin {
  const char* data = nullptr;
  std::uint64_t offset = 0;
};

/// Everything one run converts with, besides the two streams.
struct conversion {
  conversion(dos_input& source,
             dos_output& output,
             render_style style,
             conversion_observer* watcher)
      : input(source), page(output), observer(watcher) {
    render.style = style;
    title.lines = style.lines;
    title.no_break_space = style.no_break_space;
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
  line_origin origin;
  reading_text reading;
};

/// `bytes`, part of the line being handled, and where they stand in the input.
guide_text read_text(const conversion& run, std::string_view bytes) {
  return {bytes,
          bytes.empty()
              ? 0
              : run.origin.offset + static_cast<std::uint64_t>(bytes.data() - run.origin.data)};
}

/// Tells the observer where the labels of the body line just rendered stand in the document:
/// on the line that emit_line is about to write from the document's current end.
void report_links(conversion& run) {
  const char* const line = run.composed.bytes.data();
  const std::uint64_t line_offset = run.page.out.bytes_written();
  for (const link_collector::label& label : run.links.labels) {
    run.observer->link_placed({line_offset + static_cast<std::uint64_t>(label.begin - line),
                               line_offset + static_cast<std::uint64_t>(label.end - line),
                               link_target_of(label.command),
                               label_part::first,
                               read_text(run, label.text)});
  }
  run.links.labels.clear();
}

/// `bytes`, part of the line or of the smartwrap paragraph being rendered, and where they
/// stand in the input: a paragraph's bytes where the line they stand on starts.
guide_text rendered_text(const conversion& run, std::string_view bytes) {
  const reading_text& reading = run.reading;
  const std::string_view paragraph = reading.paragraph.view();
  if (bytes.empty() || reading.paragraph_lines.empty() || bytes.data() < paragraph.data() ||
      bytes.data() >= paragraph.data() + paragraph.size()) {
    return read_text(run, bytes);
  }
  const auto at = static_cast<std::size_t>(bytes.data() - paragraph.data());
  const auto line = std::prev(std::upper_bound(
      reading.paragraph_lines.begin(),
      reading.paragraph_lines.end(),
      at,
      [](std::size_t position, const auto& start) { return position < start.first; }));
  return {bytes, line->second + (at - line->first)};
}

/// Keeps where the piece just read as `line` stands, and in the reading layout joins the
/// pieces of its line into the whole line. Returns as dos_input::read_line does.
read_status keep_line(conversion& run, dos_input& input, std::string_view& line) {
  run.origin = {line.data(), input.source_offset(line.data())};
  if (run.render.style.lines == line_rule::printer_pieces || !input.line_cut()) {
    return read_status::line;
  }
  read_status status = read_status::line;
  reading_text& reading = run.reading;
  reading.whole_line.clear();
  reading.whole_line.append(line);
  std::string_view piece;
  while (input.line_cut() && (status = input.read_line(piece)) == read_status::line) {
    reading.whole_line.append(piece);
  }
  if (status == read_status::error) return status;
  line = reading.whole_line.view();
  run.origin.data = line.data();
  return read_status::line;
}

/// Reads the next line as the line rule takes it: a piece of at most 159 characters, or the
/// whole line however long, its pieces joined. Returns as dos_input::read_line does. The
/// filter, which keeps nothing of a line, reads as fast as the input stream.
inline read_status next_line(conversion& run, dos_input& input, std::string_view& line) {
  const read_status status = input.read_line(line);
  if (status != read_status::line ||
      (run.observer == nullptr && run.render.style.lines == line_rule::printer_pieces)) {
    return status;
  }
  return keep_line(run, input, line);
}

/// Tells the observer of the parts of link labels on the row `row` of the paragraph rendered
/// at `printed`, the row that emit_line is about to write from the document's current end.
void report_label_parts(conversion& run, const char* printed, row_span row) {
  const std::uint64_t row_offset = run.page.out.bytes_written();
  reading_text& reading = run.reading;
  const std::vector<link_collector::label>& labels = run.links.labels;
  for (; reading.next_label < labels.size(); ++reading.next_label) {
    const link_collector::label& label = labels[reading.next_label];
    const auto begin = static_cast<std::size_t>(label.begin - printed);
    const auto end = static_cast<std::size_t>(label.end - printed);
    if (begin > row.end || (begin == row.end && end > begin)) return;  // on a later row
    const std::size_t first = std::max(begin, row.begin);
    const std::size_t last = std::min(end, row.end);
    if (first < last || (begin == end && begin >= row.begin)) {
      run.observer->link_placed({row_offset + (first - row.begin),
                                 row_offset + (last - row.begin),
                                 link_target_of(label.command),
                                 reading.label_started ? label_part::continued : label_part::first,
                                 rendered_text(run, label.text)});
      reading.label_started = true;
    }
    if (end > row.end) return;  // goes on in the next row
    reading.label_started = false;
  }
}

/// Writes `printed` folded into rows of at most `width` columns, telling the observer of the
/// labels the renderer wrote into it.
void emit_folded(conversion& run, std::string_view printed, std::size_t width) {
  reading_text& reading = run.reading;
  fold_rows(printed, width, reading.rows, run.render.style.no_break_space);
  for (const row_span& row : reading.rows) {
    if (run.observer != nullptr) report_label_parts(run, printed.data(), row);
    emit_line(run.page, printed.substr(row.begin, row.end - row.begin));
  }
  run.links.labels.clear();
  reading.next_label = 0;
  reading.label_started = false;
}

/// Renders `text`, a line or a paragraph of the guide (its scan_slack bytes after it readable),
/// and writes it folded into rows as the node's wrapping asks.
void emit_paragraph(conversion& run, std::string_view text) {
  reading_text& reading = run.reading;
  char* const printed = reading.room.at_least(3 * text.size() + line_copy_slack);
  const auto size =
      static_cast<std::size_t>(render_body_line_at(printed, text, run.render) - printed);
  emit_folded(run, {printed, size}, row_width(reading.node_wrap));
}

/// Writes the smartwrap paragraph gathered so far, if any.
void end_paragraph(conversion& run) {
  reading_text& reading = run.reading;
  if (!reading.paragraph_open) return;
  reading.paragraph_open = false;
  emit_paragraph(run, reading.paragraph.view());
  reading.paragraph.clear();
  reading.paragraph_lines.clear();
}

/// Takes a body line in the reading layout: a smartwrap paragraph gathers its lines up to a
/// blank line or a line that prints nothing of itself (a node's command), which stand alone;
/// every other line is a paragraph of its own.
void read_body_line(conversion& run, std::string_view line) {
  reading_text& reading = run.reading;
  if (reading.node_wrap == wrapping::smartwrap && !is_blank_line(line) && !is_command_line(line)) {
    if (reading.paragraph_open) reading.paragraph.append(" ");
    if (run.observer != nullptr) {
      reading.paragraph_lines.emplace_back(reading.paragraph.view().size(),
                                           read_text(run, line).offset);
    }
    reading.paragraph.append(line);
    reading.paragraph_open = true;
    return;
  }
  end_paragraph(run);
  emit_paragraph(run, line);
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
  end_paragraph(run);
  run.in_node = true;
  run.page.node_title.assign(node_title_of(line));
  run.render.style = style_for_node(run.render.style, run.page.node_title.view());
  run.reading.node_wrap = run.reading.guide_wrap;
  if (run.observer != nullptr) {
    run.observer->node_started(read_text(run, node_name_of(line)),
                               read_text(run, node_title_of(line)),
                               run.page.page_number);
  }
  write_node_heading(run);
}

/// Takes a node's line in the reading layout: a wrap command wraps the node from there on, and
/// prints as any node command does.
void read_node_line(conversion& run, std::string_view line) {
  if (const wrapping wrap = wrapping_after(line, run.reading.node_wrap);
      wrap != run.reading.node_wrap) {
    end_paragraph(run);
    run.reading.node_wrap = wrap;
  }
  read_body_line(run, line);
}

void handle_node_phase_line(conversion& run, std::string_view line) {
  switch (line_command_of(line)) {
    case line_command::node: start_node(run, line); return;
    case line_command::endnode:
      end_paragraph(run);
      run.in_node = false;
      return;
    case line_command::none:
    case line_command::database:
    case line_command::author:
    case line_command::remark_fence:
    case line_command::remark: break;
  }
  if (!run.in_node) return;
  if (run.render.style.lines == line_rule::reading_layout) {
    read_node_line(run, line);
    return;
  }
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
    run.observer->front_matter(command, read_text(run, title_page_argument(line)));
  }
}

}  // namespace

document_style document_style_from_name(const char* invocation_name) {
  const bool plain = invocation_name != nullptr && std::strstr(invocation_name, "ASC") != nullptr;
  return plain ? document_style::plain : document_style::overstrike;
}

int convert_guide(dos_input& input,
                  dos_output& output,
                  render_style style,
                  conversion_path path,
                  conversion_observer* observer) {
  conversion run(input, output, style, observer);
  if (observer != nullptr || style.lines == line_rule::reading_layout) {
    path = conversion_path::line_by_line;
  }
  std::string_view line;
  read_status status;
  while ((status = next_line(run, input, line)) == read_status::line) {
    write_title_page_line(run.title, run.page, line);
    const line_command command = line_command_of(line);
    if (style.lines == line_rule::reading_layout) {
      run.reading.guide_wrap = wrapping_after(line, run.reading.guide_wrap);
    }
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
  } while ((status = next_line(run, input, line)) == read_status::line);
  if (status == read_status::error) return exit_stream_failed;
  end_paragraph(run);

  output.write({&FF, 1});
  return output.failed() ? exit_stream_failed : exit_converted;
}

converted_guide convert_guide_in_memory(std::string_view guide,
                                        render_style style,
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

converted_guide convert_text_in_memory(std::string_view text,
                                       std::string_view title,
                                       render_style style,
                                       conversion_observer* observer) {
  memory_source source(text);
  string_sink sink;
  const auto input = std::make_unique<dos_input>(source);
  const auto output = std::make_unique<dos_output>(sink);
  conversion run(*input, *output, style, observer);
  run.page.node_title.assign(title);
  run.page.page_number = 1;
  write_node_heading(run);
  std::string_view line;
  while (next_line(run, *input, line) == read_status::line) {
    if (style.lines == line_rule::reading_layout) {
      emit_folded(run, line, widest_row);
    } else {
      emit_line(run.page, line);
    }
  }
  output->write({&FF, 1});
  output->flush();
  return {exit_converted, std::move(sink.bytes)};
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
