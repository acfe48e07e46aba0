#include "guide/driver.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guide/body_renderer.h"
#include "guide/commands.h"
#include "guide/macros.h"
#include "guide/reading_layout.h"
#include "guide/title_page.h"
#include "print/control_bytes.h"
#include "print/overstrike.h"
#include "print/page_writer.h"
#include "print/print_head.h"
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

/// How the viewer lays out a node's rows, as its layout commands last set it.
enum class alignment { left, centre, right };
struct node_layout {
  alignment align = alignment::left;
  int left_indent = 0;       // columns before every row
  int paragraph_indent = 0;  // columns more (or fewer) before a paragraph's first row
};

/// What the viewer's reading keeps besides: the guide's and the node's macros and tab width,
/// the node's layout, whether its lines are taken as written (@{code}), the changes the
/// renderer marked in the text being laid out, and the node's heading until it is written.
struct viewer_text {
  macro_table guide_macros;
  macro_table node_macros;
  std::string expansion;       // a line, its macros expanded
  padded_text expanded;        // the same, with readable bytes after it
  bool macro_refused = false;  // told once per guide
  std::size_t guide_tab_width = print_head::tab_width;
  node_layout layout;
  bool code = false;
  std::vector<layout_mark> marks;
  std::size_t style_cursor = 0;  // the style mark in force at the row being written
  std::string row;               // a row with its indent
  /// The node's heading waits for its @title: the name and title, kept, and where they stood.
  bool heading_due = false;
  std::string node_name, node_title;
  std::uint64_t name_offset = 0, title_offset = 0;
};

/// Where the line being handled stands: its bytes, and its first byte's place in the input.
struct line_origin {
  const char* data = nullptr;
  std::size_t size = 0;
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
  viewer_text viewer;
};

/// `bytes`, part of the line being handled, and where they stand in the input.
/// Bytes that are not of the line as read (a macro's text) stand where the line starts.
guide_text read_text(const conversion& run, std::string_view bytes) {
  if (bytes.empty()) return {bytes, 0};
  const std::less_equal<const char*> at_or_before;
  const bool in_line = at_or_before(run.origin.data, bytes.data()) &&
                       at_or_before(bytes.data(), run.origin.data + run.origin.size);
  return {bytes,
          run.origin.offset +
              (in_line ? static_cast<std::uint64_t>(bytes.data() - run.origin.data) : 0)};
}

/// A label with a command after it is a button; one alone prints as text.
label_kind kind_of_label(std::string_view command) {
  return is_blank_line(command) ? label_kind::text : label_kind::button;
}

/// The command line a label's `command` runs, where it goes to no node (`target` empty).
std::string_view command_line_of(std::string_view command, std::string_view target) {
  return target.empty() ? command_run_by(command) : std::string_view();
}

/// Tells the observer where the labels of the body line just rendered stand in the document:
/// on the line that emit_line is about to write from the document's current end.
void report_links(conversion& run) {
  const char* const line = run.composed.bytes.data();
  const std::uint64_t line_offset = run.page.out.bytes_written();
  for (const link_collector::label& label : run.links.labels) {
    const std::string_view target = link_target_of(label.command);
    run.observer->link_placed({line_offset + static_cast<std::uint64_t>(label.begin - line),
                               line_offset + static_cast<std::uint64_t>(label.end - line),
                               target,
                               label_part::first,
                               read_text(run, label.text),
                               kind_of_label(label.command),
                               command_line_of(label.command, target)});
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
  run.origin = {line.data(), line.size(), input.source_offset(line.data())};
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
  run.origin.size = line.size();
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
/// at `printed`, the row that emit_line is about to write from the document's current end,
/// after `shift` bytes of indent.
void report_label_parts(conversion& run, const char* printed, row_span row, std::size_t shift) {
  const std::uint64_t row_offset = run.page.out.bytes_written() + shift;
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
      const std::string_view target = link_target_of(label.command);
      run.observer->link_placed({row_offset + (first - row.begin),
                                 row_offset + (last - row.begin),
                                 target,
                                 reading.label_started ? label_part::continued : label_part::first,
                                 rendered_text(run, label.text),
                                 kind_of_label(label.command),
                                 command_line_of(label.command, target)});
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
    if (run.observer != nullptr) report_label_parts(run, printed.data(), row, 0);
    emit_line(run.page, printed.substr(row.begin, row.end - row.begin));
  }
  run.links.labels.clear();
  reading.next_label = 0;
  reading.label_started = false;
}

/// Whether `style` says more of a character than its printed bytes do.
bool says_more(const text_style& style) {
  return style.italic || style.underline || style.foreground != text_pen ||
         style.background != background_pen;
}

/// The next style mark from `from` on, or the marks' end.
std::size_t next_style_mark(const std::vector<layout_mark>& marks, std::size_t from) {
  while (from < marks.size() && marks[from].change != layout_change::style) ++from;
  return from;
}

/// Tells the observer of the styles of row `row` of the text rendered at `printed`, the row
/// that emit_line is about to write, after `shift` bytes of indent. The first mark is the style
/// the text starts in.
void report_styles(conversion& run, const char* printed, row_span row, std::size_t shift) {
  const std::vector<layout_mark>& marks = run.viewer.marks;
  std::size_t& cursor = run.viewer.style_cursor;
  const auto position = [&](std::size_t mark) {
    return static_cast<std::size_t>(marks[mark].at - printed);
  };
  for (std::size_t next;
       (next = next_style_mark(marks, cursor + 1)) < marks.size() && position(next) <= row.begin;) {
    cursor = next;
  }
  const std::uint64_t row_offset = run.page.out.bytes_written() + shift;
  for (std::size_t mark = cursor; mark < marks.size();) {
    const std::size_t next = next_style_mark(marks, mark + 1);
    const std::size_t begin = std::max(position(mark), row.begin);
    const std::size_t end = next < marks.size() ? std::min(position(next), row.end) : row.end;
    if (begin < end && says_more(marks[mark].style)) {
      run.observer->style_placed(
          row_offset + (begin - row.begin), row_offset + (end - row.begin), marks[mark].style);
    }
    if (next >= marks.size() || position(next) >= row.end) break;
    mark = next;
  }
}

/// Writes the node's heading where it waits for its title: the @title given, else the node
/// line's, else the node's name, as the viewer's title bar shows it.
void write_due_heading(conversion& run);

/// Writes row `row` of the text rendered at `printed` after `indent` blanks, telling the
/// observer of its labels and styles.
void emit_viewer_row(conversion& run, const char* printed, row_span row, std::size_t indent) {
  const std::string_view text(printed + row.begin, row.end - row.begin);
  if (run.observer != nullptr) {
    report_label_parts(run, printed, row, indent);
    report_styles(run, printed, row, indent);
  }
  if (indent == 0) {
    emit_line(run.page, text);
    return;
  }
  std::string& line = run.viewer.row;
  line.assign(indent, ' ');
  line.append(text);
  emit_line(run.page, line);
}

/// The columns from the start of `text` (printed bytes) to the end of its last character that is
/// not a blank.
std::size_t inked_columns(std::string_view text) {
  print_head head;
  std::size_t inked = 0;
  for (const char byte : text) {
    head.strike(byte);
    if (byte != ' ' && byte != '\t' && byte != BS) inked = head.width();
  }
  return inked;
}

/// How a run of rows is laid out: as wide as it may fold, as wide as it is aligned in, and
/// whether it starts a paragraph (which takes the paragraph indent).
struct row_setting {
  std::size_t width = widest_row;
  std::size_t align_width = page_width;
  bool paragraph_start = true;
};

/// Writes the bytes [begin, end) of the text rendered at `printed` folded into rows, indented
/// and aligned as the node's layout says.
void emit_segment(conversion& run, const char* printed, row_span segment, row_setting setting) {
  const node_layout& layout = run.viewer.layout;
  const int width = static_cast<int>(setting.width);
  const int indent = std::clamp(layout.left_indent, 0, width - 1);
  const int first_extra = setting.paragraph_start
                              ? std::clamp(layout.paragraph_indent, -indent, width - 1 - indent)
                              : 0;
  std::vector<row_span>& rows = run.reading.rows;
  fold_rows({printed + segment.begin, segment.end - segment.begin},
            static_cast<std::size_t>(width - indent),
            rows,
            run.render.style.no_break_space,
            static_cast<std::size_t>(width - indent - first_extra));
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const row_span row{segment.begin + rows[index].begin, segment.begin + rows[index].end};
    auto pad = static_cast<std::size_t>(indent + (index == 0 ? first_extra : 0));
    if (pad > 0 || layout.align != alignment::left) {
      const std::size_t columns = inked_columns({printed + row.begin, row.end - row.begin});
      const std::size_t room = setting.align_width > pad ? setting.align_width - pad : 0;
      if (columns == 0) {
        pad = 0;  // a row with nothing to show takes no blanks in front
      } else if (layout.align != alignment::left && columns < room) {
        pad += (room - columns) / (layout.align == alignment::centre ? 2 : 1);
      }
    }
    emit_viewer_row(run, printed, row, pad);
  }
}

/// Takes a layout change into the node's layout.
void apply_layout(node_layout& layout, const layout_mark& mark) {
  switch (mark.change) {
    case layout_change::align_left: layout.align = alignment::left; break;
    case layout_change::align_centre: layout.align = alignment::centre; break;
    case layout_change::align_right: layout.align = alignment::right; break;
    case layout_change::left_indent: layout.left_indent = mark.value; break;
    case layout_change::paragraph_indent: layout.paragraph_indent = mark.value; break;
    case layout_change::defaults: layout = {}; break;
    case layout_change::style:
    case layout_change::paragraph_end:
    case layout_change::line_break: break;
  }
}

/// Whether the printed bytes [begin, end) show only blanks (spaces and tabs, bare or bold).
bool only_blanks(const char* printed, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end; ++at) {
    if (printed[at] != ' ' && printed[at] != '\t' && printed[at] != BS) return false;
  }
  return true;
}

/// The first byte from `at` on that does not print a blank before the end, in wrapped text a
/// row starts with after a break.
std::size_t skip_blanks(const char* printed, std::size_t at, std::size_t end) {
  while (at < end && (printed[at] == ' ' || printed[at] == '\t' || printed[at] == BS)) ++at;
  return at;
}

/// Writes the text rendered at `printed` (`size` bytes) in the viewer's layout: split into
/// paragraphs and rows where @{par} and @{line} stand, each run folded, indented and aligned as
/// the layout commands before it ask. A layout command takes effect at the start of its run of
/// rows when only blanks stand before it there, else from the next run on.
void lay_out_viewer_text(conversion& run, const char* printed, std::size_t size, bool code) {
  viewer_text& viewer = run.viewer;
  const bool wraps = !code && run.reading.node_wrap != wrapping::none;
  row_setting setting{wraps ? wrapped_width : widest_row, wraps ? wrapped_width : page_width};
  viewer.style_cursor = 0;
  std::vector<layout_mark> later;  // changes that wait for the next run of rows
  std::size_t start = 0;
  bool after_break = false;
  const auto take_later = [&] {
    for (const layout_mark& mark : later) apply_layout(viewer.layout, mark);
    later.clear();
  };
  for (const layout_mark& mark : viewer.marks) {
    const auto at = static_cast<std::size_t>(mark.at - printed);
    if (mark.change == layout_change::style) continue;
    if (mark.change == layout_change::paragraph_end || mark.change == layout_change::line_break) {
      emit_segment(run, printed, {start, at}, setting);
      if (mark.change == layout_change::paragraph_end) emit_viewer_row(run, printed, {at, at}, 0);
      setting.paragraph_start = mark.change == layout_change::paragraph_end;
      take_later();
      start = wraps ? skip_blanks(printed, at, size) : at;
      after_break = true;
    } else if (only_blanks(printed, start, at)) {
      apply_layout(viewer.layout, mark);
    } else {
      later.push_back(mark);
    }
  }
  if (start < size || !after_break) emit_segment(run, printed, {start, size}, setting);
  take_later();
}

/// Renders `text` in the viewer's reading and lays it out; `code` keeps its lines as written.
void emit_viewer_paragraph(conversion& run, std::string_view text, bool code) {
  // Each tab may widen to blanks up to the widest row, and a command may print a word: room for
  // both at every byte that may start one.
  const auto specials = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '@'; }));
  char* const printed = run.reading.room.at_least(3 * (text.size() + widest_row * specials) +
                                                  line_copy_slack + overstrike_slack);
  std::vector<layout_mark>& marks = run.viewer.marks;
  marks.clear();
  marks.push_back({printed, layout_change::style, 0, style_now(run.render)});
  run.render.viewer.marks = &marks;
  const auto size =
      static_cast<std::size_t>(render_body_line_at(printed, text, run.render) - printed);
  run.render.viewer.marks = nullptr;
  lay_out_viewer_text(run, printed, size, code);
  run.links.labels.clear();
  run.reading.next_label = 0;
  run.reading.label_started = false;
}

/// Renders `text`, a line or a paragraph of the guide (its scan_slack bytes after it readable),
/// and writes it folded into rows as the node's wrapping asks.
void emit_paragraph(conversion& run, std::string_view text) {
  if (run.render.style.markup == markup_rule::viewer_names) {
    emit_viewer_paragraph(run, text, false);
    return;
  }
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
  const bool prints_nothing =
      run.render.style.markup == markup_rule::printer_letters && is_command_line(line);
  if (reading.node_wrap == wrapping::smartwrap && !is_blank_line(line) && !prints_nothing) {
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

/// Starts a node in the viewer's reading: every style, pen, layout and tab as the guide starts
/// them, no macro of the node's own, and the heading waiting for the node's title.
void start_viewer_node(conversion& run, std::string_view line) {
  viewer_text& viewer = run.viewer;
  run.render.flags = {};
  run.render.viewer.italic_on = false;
  run.render.viewer.foreground = text_pen;
  run.render.viewer.background = background_pen;
  run.render.viewer.tab_stops.clear();
  run.render.viewer.tab_width = viewer.guide_tab_width;
  viewer.layout = {};
  viewer.code = false;
  viewer.node_macros.clear();
  const guide_text name = read_text(run, node_name_of(line));
  const guide_text title = read_text(run, node_title_of(line));
  viewer.node_name.assign(name.bytes);
  viewer.name_offset = name.offset;
  viewer.node_title.assign(title.bytes);
  viewer.title_offset = title.offset;
  viewer.heading_due = true;
}

void write_due_heading(conversion& run) {
  viewer_text& viewer = run.viewer;
  if (!viewer.heading_due) return;
  viewer.heading_due = false;
  const bool titled = !viewer.node_title.empty();
  const std::string_view title = titled ? viewer.node_title : viewer.node_name;
  run.page.node_title.assign(title);
  run.render.style = style_for_node(run.render.style, run.page.node_title.view());
  if (run.observer != nullptr) {
    run.observer->node_started({viewer.node_name, viewer.name_offset},
                               {title, titled ? viewer.title_offset : viewer.name_offset},
                               run.page.page_number);
  }
  write_node_heading(run);
}

/// Ends the node being read: its last paragraph written, and its heading where no line has
/// written it.
void end_node(conversion& run) {
  end_paragraph(run);
  write_due_heading(run);
}

void start_node(conversion& run, std::string_view line) {
  end_node(run);
  run.in_node = true;
  run.reading.node_wrap = run.reading.guide_wrap;
  if (run.render.style.markup == markup_rule::viewer_names) {
    start_viewer_node(run, line);
    return;
  }
  run.page.node_title.assign(node_title_of(line));
  run.render.style = style_for_node(run.render.style, run.page.node_title.view());
  if (run.observer != nullptr) {
    run.observer->node_started(read_text(run, node_name_of(line)),
                               read_text(run, node_title_of(line)),
                               run.page.page_number);
  }
  write_node_heading(run);
}

/// The tab width an "@tab N" line sets: 1 to the widest row.
std::size_t tab_width_of(std::string_view line) {
  std::string_view rest = line.substr(std::min(line.size(), tab_command.size()));
  return static_cast<std::size_t>(
      clamped_number(next_word(rest), 1, static_cast<int>(widest_row), print_head::tab_width));
}

/// Takes a node command line in the viewer's reading, which prints nothing: a wrap command wraps
/// the node from there on, @title names the node, @macro defines a macro of the node's, @tab
/// sets the tab width.
void take_node_command(conversion& run, std::string_view line) {
  viewer_text& viewer = run.viewer;
  if (const wrapping wrap = wrapping_after(line, run.reading.node_wrap);
      wrap != run.reading.node_wrap) {
    end_paragraph(run);
    run.reading.node_wrap = wrap;
  } else if (starts_with_command_word(line, title_command)) {
    if (!viewer.heading_due || !viewer.node_title.empty()) return;  // the node line's wins
    const guide_text title = read_text(run, quoted_argument(line.substr(title_command.size())));
    viewer.node_title.assign(title.bytes);
    viewer.title_offset = title.offset;
  } else if (starts_with_command_word(line, macro_command)) {
    viewer.node_macros.define(line);
  } else if (starts_with_command_word(line, tab_command)) {
    run.render.viewer.tab_width = tab_width_of(line);
  }
}

/// Whether `line` is taken as written (@{code} in force at its start or set on it), and whether
/// @{code} is in force after it (the last of @{code} and @{body} on it says).
bool takes_as_written(std::string_view line, bool& code) {
  bool as_written = code;
  for (std::size_t at = line.find("@{"); at != line.npos; at = line.find("@{", at + 1)) {
    const std::optional<viewer_command> command = viewer_command_at(line, at);
    if (!command) continue;
    if (!command->labelled) {
      std::string_view words =
          line.substr(command->words_begin, command->words_end - command->words_begin);
      const inline_action action = viewer_action_of(next_word(words));
      if (action == inline_action::code) as_written = code = true;
      if (action == inline_action::body) code = false;
    }
    at = command->end - 1;
  }
  return as_written;
}

/// The line as the viewer renders it: its macros expanded, or as written where there are none
/// or their expansion is refused (told to the observer once per guide).
std::string_view expanded_line(conversion& run, std::string_view line) {
  viewer_text& viewer = run.viewer;
  if (viewer.node_macros.empty() && viewer.guide_macros.empty()) return line;
  const macro_expansion expansion =
      expand_macros(line, viewer.node_macros, viewer.guide_macros, viewer.expansion);
  switch (expansion.how) {
    case macro_expansion::outcome::unchanged: return line;
    case macro_expansion::outcome::expanded:
      viewer.expanded.clear();
      viewer.expanded.append(viewer.expansion);
      return viewer.expanded.view();
    case macro_expansion::outcome::too_far:
      if (!viewer.macro_refused && run.observer != nullptr) {
        run.observer->macro_refused({expansion.refused, run.origin.offset});
      }
      viewer.macro_refused = true;
      return line;
  }
  return line;
}

/// Takes a node's line in the viewer's reading: a node command prints nothing; any other line,
/// its macros expanded, is text, taken as written under @{code}.
void read_viewer_line(conversion& run, std::string_view line) {
  if (is_node_command_line(line)) {
    take_node_command(run, line);
    return;
  }
  write_due_heading(run);
  const std::string_view text = expanded_line(run, line);
  if (takes_as_written(text, run.viewer.code)) {
    end_paragraph(run);
    emit_viewer_paragraph(run, text, true);
    return;
  }
  read_body_line(run, text);
}

/// Takes a node's line in the reading layout: a wrap command wraps the node from there on, and
/// prints as any node command does.
void read_node_line(conversion& run, std::string_view line) {
  if (run.render.style.markup == markup_rule::viewer_names) {
    read_viewer_line(run, line);
    return;
  }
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
      end_node(run);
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

/// Takes a line before the first node in the viewer's reading: a macro for the whole guide, or
/// the guide's tab width.
void read_guide_command(conversion& run, std::string_view line) {
  if (starts_with_command_word(line, macro_command)) {
    run.viewer.guide_macros.define(line);
  } else if (starts_with_command_word(line, tab_command)) {
    run.viewer.guide_tab_width = tab_width_of(line);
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
    if (style.markup == markup_rule::viewer_names) read_guide_command(run, line);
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
  end_node(run);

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
