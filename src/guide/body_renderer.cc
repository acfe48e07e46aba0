#include "guide/body_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "guide/commands.h"
#include "print/byte_scan.h"
#include "print/control_bytes.h"
#include "print/line_copy.h"
#include "print/overstrike.h"
#include "print/print_head.h"
#include "print/slack.h"

namespace guideprint {

namespace {

constexpr std::size_t not_found = std::string_view::npos;

/// Appends `text` at `out`, each character as `how` asks, and moves `out` past it. May read
/// scan_slack bytes past the text and store line_copy_slack bytes past what it appends. Always
/// inlined: with the viewer's callers too, the compiler keeps it out of the filter's line walk
/// (1 % more instructions there).
[[gnu::always_inline]] inline void append(char*& out, std::string_view text, text_look how) {
  switch (how) {
    case text_look::bare: out = copy_bare(out, text.data(), text.size()); break;
    case text_look::bold:
    case text_look::underline:
      if (!text.empty()) out = write_overstruck(out, text, how);
      break;
  }
}

/// Text the renderer writes of its own (blanks, a tab, the viewer's name), followed by the
/// scan_slack bytes that append may read past it: a bare literal has none.
struct own_text {
  static constexpr std::size_t capacity = 64;

  std::array<char, capacity + scan_slack> bytes{};
  std::size_t size = 0;

  std::string_view view() const { return {bytes.data(), size}; }
};

/// `text` (at most own_text::capacity bytes, the rest dropped) as own_text.
constexpr own_text own(std::string_view text) {
  own_text made;
  made.size = std::min(text.size(), own_text::capacity);
  for (std::size_t i = 0; i < made.size; ++i) made.bytes[i] = text[i];
  return made;
}

constexpr own_text tab_text = own("\t");
constexpr own_text blank_run = own(std::string_view(
    "                                                                ", own_text::capacity));

/// Appends `count` blanks at `out` in the look `how`.
void append_blanks(char*& out, std::size_t count, text_look how) {
  for (; count > own_text::capacity; count -= own_text::capacity) {
    append(out, blank_run.view(), how);
  }
  append(out, blank_run.view().substr(0, count), how);
}

/// The position of the next command start or escape from `from` on, or the end of the line.
std::size_t next_special(std::string_view line, std::size_t from) {
  return from + find_first_of_padded(line.data() + from, line.size() - from, command_start, escape);
}

/// The position of the next `c` from `from` on, or not_found. The searches of a command are
/// short: an inline scan costs less than a library call.
std::size_t find_in_line(std::string_view line, char c, std::size_t from) {
  if (from >= line.size()) return not_found;
  const std::size_t at = from + find_first_of_padded(line.data() + from, line.size() - from, c);
  return at == line.size() ? not_found : at;
}

/// The "f" command: bold follows whether the third character after the f is an "h" in either
/// case (as in @{fg highlight}); a place past the end of the line is no "h".
bool colour_is_highlight(std::string_view line, std::size_t first) {
  return first + 3 < line.size() && ascii_lower(line[first + 3]) == 'h';
}

/// Switches the flags as the printer reads the command by its first letter: bold on, italic
/// printed as underline, both off, or bold as colour_is_highlight says; any other changes nothing.
void apply_attribute(std::string_view line, std::size_t first, emphasis& flags) {
  switch (printer_action_of(line[first])) {
    case inline_action::bold_on: flags.bold_on = true; break;
    case inline_action::printer_underline_on: flags.underline_on = true; break;
    case inline_action::printer_all_off: flags = {false, false}; break;
    case inline_action::printer_colour: flags.bold_on = colour_is_highlight(line, first); break;
    default: break;
  }
}

/// Tells `links` of the link of `line` whose label's quotes stand at `quote` and `label_end` and
/// whose brace at `brace`, its label written at `written`. Out of line: only the PDF listens,
/// and the filter's block render keeps its registers for the walk (1 % fewer instructions).
[[gnu::noinline]] void tell_link(link_listener& links,
                                 std::pair<const char*, const char*> written,
                                 std::string_view line,
                                 std::size_t quote,
                                 std::size_t label_end,
                                 std::size_t brace) {
  links.link_written(written.first,
                     written.second,
                     line.substr(quote + 1, label_end - quote - 1),
                     line.substr(label_end + 1, brace - label_end - 1));
}

/// Writes the label of the link whose opening quote stands at `quote`. Returns where the walk
/// goes on: after the brace that closes the link, or the end of the line when the label or the
/// link is not closed.
std::size_t render_link(std::string_view line,
                        std::size_t quote,
                        const render_state& state,
                        char*& out) {
  const std::size_t label_end = find_in_line(line, '"', quote + 1);
  const std::size_t label_size = (label_end == not_found ? line.size() : label_end) - quote - 1;
  char* const label = out;
  append(out, line.substr(quote + 1, label_size), state.style.label_look);
  if (label_end == not_found) return line.size();
  const std::size_t brace = find_in_line(line, '}', label_end + 1);
  if (brace == not_found) return line.size();
  if (state.links != nullptr) tell_link(*state.links, {label, out}, line, quote, label_end, brace);
  return brace + 1;
}

/// Whether the command whose "@" stands at `at` is a link: a double quote after its brace.
bool opens_link(std::string_view line, std::size_t at) {
  return at + 2 < line.size() && line[at + 2] == '"';
}

/// The brace that closes the command whose "@" stands at `at`, after its first character, or
/// not_found.
std::size_t closing_brace(std::string_view line, std::size_t at) {
  return at + 2 < line.size() ? find_in_line(line, '}', at + 3) : not_found;
}

/// Handles the "@" at `at`. Returns where the walk goes on. A command is closed by a "}" after
/// its first character; an unclosed one at the start of the line (a node-level command such as
/// '@toc Main') writes nothing of the line, and anywhere else the "@" is ordinary text.
std::size_t render_command(std::string_view line, std::size_t at, render_state& state, char*& out) {
  const std::size_t first = at + 2;
  if (opens_link(line, at)) return render_link(line, first, state, out);
  const std::size_t brace = closing_brace(line, at);
  if (brace != not_found) {
    apply_attribute(line, first, state.flags);
    return brace + 1;
  }
  if (at == 0) return line.size();
  append(out, line.substr(at, 1), look_for(state));
  return at + 1;
}

/// A line being rendered in the viewer's reading: where its output starts and stands, and the
/// columns counted so far, for tabs to stops.
struct viewer_walk {
  render_state& state;
  char* const start;
  char* out;
  const char* counted;  // the output before this is struck on `head`
  print_head head;
};

/// The column the output has reached, from the start of the render.
std::size_t output_column(viewer_walk& walk) {
  for (; walk.counted < walk.out; ++walk.counted) walk.head.strike(*walk.counted);
  return walk.head.width();
}

/// Writes a tab: a tab byte where stops stand every eight columns (as the printer's head moves),
/// else blanks up to the next stop, or the next multiple of the tab width past the last.
void write_tab(viewer_walk& walk) {
  const viewer_state& viewer = walk.state.viewer;
  const text_look look = look_for(walk.state);
  if (viewer.tab_stops.empty() && viewer.tab_width == print_head::tab_width) {
    append(walk.out, tab_text.view(), look);
    return;
  }
  const std::size_t column = output_column(walk);
  const auto stop = std::upper_bound(viewer.tab_stops.begin(), viewer.tab_stops.end(), column);
  const std::size_t width = std::max<std::size_t>(viewer.tab_width, 1);
  const std::size_t next = stop != viewer.tab_stops.end() ? *stop : (column / width + 1) * width;
  if (next > column) append_blanks(walk.out, next - column, look);
}

/// Writes text of the line in the look in force; its tabs go to the stops.
void write_viewer_text(viewer_walk& walk, std::string_view text) {
  const viewer_state& viewer = walk.state.viewer;
  const bool stops_moved = !viewer.tab_stops.empty() || viewer.tab_width != print_head::tab_width;
  if (!stops_moved) {
    append(walk.out, text, look_for(walk.state));
    return;
  }
  for (std::size_t tab; (tab = text.find('\t')) != text.npos; text.remove_prefix(tab + 1)) {
    append(walk.out, text.substr(0, tab), look_for(walk.state));
    write_tab(walk);
  }
  append(walk.out, text, look_for(walk.state));
}

/// Tells the marks, where they are kept, of a change at the output's end.
void mark(viewer_walk& walk, layout_change change, int value = 0, text_style style = {}) {
  if (walk.state.viewer.marks != nullptr) {
    walk.state.viewer.marks->push_back({walk.out, change, value, style});
  }
}

/// Tells the marks of the style from here on, where it differs from the one marked last.
void mark_style(viewer_walk& walk, const text_style& style) {
  std::vector<layout_mark>* const marks = walk.state.viewer.marks;
  if (marks == nullptr) return;
  for (auto last = marks->rbegin(); last != marks->rend(); ++last) {
    if (last->change != layout_change::style) continue;
    if (last->style == style) return;
    break;
  }
  mark(walk, layout_change::style, 0, style);
}

/// The tab stops the words of "@{settabs ...}" give: columns from 1 to the widest row,
/// ascending, each once.
void set_tab_stops(std::string_view words, std::vector<std::size_t>& stops) {
  stops.clear();
  for (std::string_view word; !(word = next_word(words)).empty();) {
    const int column = clamped_number(word, 0, static_cast<int>(max_line_length), 0);
    if (column > 0) stops.push_back(static_cast<std::size_t>(column));
  }
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
}

/// The number the command's argument writes, clamped to a range no row can exceed.
int layout_number(std::string_view words) {
  return clamped_number(next_word(words), -99999, 99999, 0);
}

/// Does what the viewer's command `action` asks, its arguments `words`.
void apply_viewer_action(viewer_walk& walk, inline_action action, std::string_view words) {
  render_state& state = walk.state;
  switch (action) {
    case inline_action::bold_on: state.flags.bold_on = true; break;
    case inline_action::bold_off: state.flags.bold_on = false; break;
    case inline_action::italic_on: state.viewer.italic_on = true; break;
    case inline_action::italic_off: state.viewer.italic_on = false; break;
    case inline_action::underline_on: state.flags.underline_on = true; break;
    case inline_action::underline_off: state.flags.underline_on = false; break;
    case inline_action::plain:
      state.flags = {false, false};
      state.viewer.italic_on = false;
      break;
    case inline_action::amigaguide: {
      const std::optional<char> sign = state.style.registered_sign;
      own_text name = own(sign ? "AmigaGuide?" : "AmigaGuide(R)");
      if (sign) name.bytes[name.size - 1] = *sign;
      append(walk.out, name.view(), text_look::bold);
      break;
    }
    case inline_action::foreground:
    case inline_action::background: {
      const std::optional<std::uint8_t> pen = pen_named(next_word(words));
      if (!pen) break;
      (action == inline_action::foreground ? state.viewer.foreground : state.viewer.background) =
          *pen;
      break;
    }
    case inline_action::foreground_number:
    case inline_action::background_number: {
      const int pen = clamped_number(next_word(words), -1, pen_count, -1);
      if (pen < 0 || pen >= pen_count) break;
      (action == inline_action::foreground_number ? state.viewer.foreground
                                                  : state.viewer.background) =
          static_cast<std::uint8_t>(pen);
      break;
    }
    case inline_action::align_left: mark(walk, layout_change::align_left); break;
    case inline_action::align_centre: mark(walk, layout_change::align_centre); break;
    case inline_action::align_right: mark(walk, layout_change::align_right); break;
    case inline_action::left_indent:
      mark(walk, layout_change::left_indent, layout_number(words));
      break;
    case inline_action::paragraph_indent:
      mark(walk, layout_change::paragraph_indent, layout_number(words));
      break;
    case inline_action::layout_defaults: mark(walk, layout_change::defaults); break;
    case inline_action::paragraph_end: mark(walk, layout_change::paragraph_end); break;
    case inline_action::line_break: mark(walk, layout_change::line_break); break;
    case inline_action::tab: write_tab(walk); break;
    case inline_action::set_tabs: set_tab_stops(words, state.viewer.tab_stops); break;
    case inline_action::clear_tabs: state.viewer.tab_stops.clear(); break;
    default: break;  // code and body are the driver's; unknown names do nothing
  }
  mark_style(walk, style_now(state));
}

/// Writes the label of the labelled command `command`: a style where the label alone names one
/// (a disk converter's '@{"b"}'), else the label in the label's look, told to the listener.
void render_viewer_label(viewer_walk& walk, std::string_view line, const viewer_command& command) {
  render_state& state = walk.state;
  const std::string_view label =
      line.substr(command.label_begin, command.label_end - command.label_begin);
  const std::string_view words =
      line.substr(command.words_begin, command.words_end - command.words_begin);
  if (const inline_action style = style_of_label(label);
      style != inline_action::none && is_blank_line(words)) {
    apply_viewer_action(walk, style, {});
    return;
  }
  // A button shows its label alike whatever the text around it.
  mark_style(walk, {state.style.label_look == text_look::bold});
  char* const begin = walk.out;
  append(walk.out, label, state.style.label_look);
  if (state.links != nullptr) {
    tell_link(*state.links,
              {begin, walk.out},
              line,
              command.label_begin - 1,
              command.label_end,
              command.words_end);
  }
  mark_style(walk, style_now(state));
}

/// Handles the "@" at `at` as the viewer reads it. Returns where the walk goes on: past the
/// command's brace, or past the "@", which is text, where no closed "@{" starts there.
std::size_t render_viewer_command(viewer_walk& walk, std::string_view line, std::size_t at) {
  const std::optional<viewer_command> command = viewer_command_at(line, at);
  if (!command) {
    write_viewer_text(walk, line.substr(at, 1));
    return at + 1;
  }
  if (command->labelled) {
    render_viewer_label(walk, line, *command);
  } else {
    std::string_view words =
        line.substr(command->words_begin, command->words_end - command->words_begin);
    const std::string_view name = next_word(words);
    apply_viewer_action(walk, viewer_action_of(name), words);
  }
  return command->end;
}

/// render_body_line_at in the viewer's reading. Out of line: the filter's block render inlines
/// all it calls, and only the PDF reads as the viewer does.
[[gnu::noinline]] char* render_viewer_line_at(char* out,
                                              std::string_view line,
                                              render_state& state) {
  viewer_walk walk{state, out, out, out, {}};
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t special = next_special(line, i);
    write_viewer_text(walk, line.substr(i, special - i));
    if (special == line.size()) break;
    if (line[special] == command_start) {
      i = render_viewer_command(walk, line, special);
    } else if (special + 1 < line.size()) {
      write_viewer_text(walk, line.substr(special + 1, 1));
      i = special + 2;
    } else {
      break;  // a backslash that ends the line writes nothing
    }
  }
  return walk.out;
}

}  // namespace

render_style style_for_node(render_style document, std::string_view title) {
  const bool bare_labels = document.document == document_style::plain ||
                           title == "Table of Contents" || title == "Index";
  document.label_look = bare_labels ? text_look::bare : text_look::bold;
  return document;
}

bool is_command_line(std::string_view line) {
  return line.starts_with(command_start) && !opens_link(line, 0) &&
         closing_brace(line, 0) == not_found;
}

char* render_body_line_at(char* out, std::string_view line, render_state& state) {
  if (state.style.markup == markup_rule::viewer_names) {
    return render_viewer_line_at(out, line, state);
  }
  std::size_t special = next_special(line, 0);
  std::size_t i = 0;
  while (i < line.size()) {
    if (special < i) special = next_special(line, i);
    append(out, line.substr(i, special - i), look_for(state));
    if (special == line.size()) break;
    if (line[special] == command_start) {
      i = render_command(line, special, state, out);
    } else if (special + 1 < line.size()) {
      append(out, line.substr(special + 1, 1), look_for(state));
      i = special + 2;
    } else {
      break;  // a backslash that ends the line writes nothing
    }
  }
  return out;
}

std::string_view render_body_line(std::string_view line,
                                  render_state& state,
                                  composed_line& composed) {
  char* const start = composed.bytes.data();
  composed.size = static_cast<std::size_t>(render_body_line_at(start, line, state) - start);
  return composed.view();
}

namespace {

/// render_body_lines, with the classify function of the processor it runs on.
template <byte_masks classify_block(const char*, char, char)>
rendered_lines render_lines(std::string_view input,
                            char* out,
                            std::size_t max_lines,
                            render_state& state) {
  const char* const in = input.data();
  const std::size_t size = input.size();
  const char* line_start = in;  // the first byte of the line not yet taken
  char* written = out;          // the end of the lines written
  std::size_t lines_left = max_lines;
  const auto done = [&] {
    return rendered_lines{static_cast<std::size_t>(line_start - in),
                          static_cast<std::size_t>(written - out),
                          max_lines - lines_left};
  };
  if (lines_left == 0) return done();
  text_look look = look_for(state);
  // Each LF in the masks of 64 bytes ends a line; the line holds a command or an escape when a
  // stop byte stands between its start and its LF, in this block or in one before.
  bool stop_carried = false;
  int carriage_returns_carried = 0;  // the line's CRs in the blocks before
  for (const char* block = in; block < in + size; block += 64) {
    auto [line_feeds, carriage_returns, stops] = classify_block(block, command_start, escape);
    if (const auto rest = static_cast<std::size_t>(in + size - block); rest < 64) {
      const std::uint64_t inside = (std::uint64_t{1} << rest) - 1;
      line_feeds &= inside;
      carriage_returns &= inside;
      stops &= inside;
    }
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const std::uint64_t through_end = line_feeds ^ (line_feeds - 1);
      const char* const end = block + std::countr_zero(line_feeds);
      auto length = static_cast<std::size_t>(end - line_start);
      if (const std::uint64_t line_crs = carriage_returns & through_end;
          (line_crs | static_cast<std::uint64_t>(carriage_returns_carried)) != 0) {
        // The CR of a DOS line end, CR LF, is dropped; a line with any other CR goes the slow
        // way, through the input stream.
        const std::uint64_t line_feed = line_feeds & (0 - line_feeds);
        const bool only_before_line_feed =
            line_feed > 1 ? carriage_returns_carried == 0 && line_crs == line_feed >> 1
                          : line_crs == 0 && carriage_returns_carried == 1 && end[-1] == CR;
        if (!only_before_line_feed) return done();
        --length;
        carriage_returns &= ~through_end;
        carriage_returns_carried = 0;
      }
      if (length >= max_line_length) return done();  // read in pieces
      if (!stop_carried && (stops & through_end) == 0) {
        written = copy_line(written, line_start, length, look);
      } else {
        const std::string_view line(line_start, length);
        if (is_node_boundary(line)) return done();
        written = write_line_end(render_body_line_at(written, line, state));
        look = look_for(state);
        stop_carried = false;
        stops &= ~through_end;
      }
      line_start = end + 1;
      if (--lines_left == 0) return done();
    }
    stop_carried = stop_carried || stops != 0;
    if (carriage_returns != 0) carriage_returns_carried += std::popcount(carriage_returns);
    // No LF within the longest line a read returns: the line is read in pieces.
    if (block + 64 - line_start >= static_cast<std::ptrdiff_t>(max_line_length)) return done();
  }
  return done();
}

#ifdef GUIDEPRINT_X86_64
/// The loop built for processors with 32-byte compares, everything it calls built into it.
__attribute__((target("avx2"), flatten)) rendered_lines render_lines_wide(std::string_view in,
                                                                          char* out,
                                                                          std::size_t max_lines,
                                                                          render_state& state) {
  return render_lines<classify_wide>(in, out, max_lines, state);
}
#endif

}  // namespace

rendered_lines render_body_lines(std::string_view in,
                                 char* out,
                                 std::size_t max_lines,
                                 render_state& state) {
#ifdef GUIDEPRINT_X86_64
  if (processor_compares_wide) return render_lines_wide(in, out, max_lines, state);
#endif
  return render_lines<classify>(in, out, max_lines, state);
}

}  // namespace guideprint
