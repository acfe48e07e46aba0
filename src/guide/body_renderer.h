#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "guide/commands.h"
#include "guide/dos_input.h"
#include "guide/reading_layout.h"
#include "print/overstrike.h"
#include "print/slack.h"

namespace guideprint {

/// One output line being built. Every character of a line read costs at most three bytes
/// (c BS c or "_" BS c), so the longest line read always fits whole; the renderer may store
/// line_copy_slack bytes past the line.
struct composed_line {
  static constexpr std::size_t capacity = 3 * max_line_length;

  std::string_view view() const { return {bytes.data(), size}; }

  std::array<char, capacity + line_copy_slack> bytes;
  std::size_t size = 0;
};

/// The emphasis switched by inline commands. It runs on across lines, pages and nodes.
struct emphasis {
  bool operator==(const emphasis&) const = default;

  bool bold_on = false;
  bool underline_on = false;
};

/// How the whole document is written: emphasis and link labels by overstrike, or every
/// character bare (plain mode, chosen by the invocation name).
enum class document_style { overstrike, plain };

/// How a node's text is written: set from the document's style and line rule and the node's
/// title.
struct render_style {
  bool operator==(const render_style&) const = default;

  document_style document = document_style::overstrike;
  line_rule lines = line_rule::printer_pieces;
  /// The byte of the guide's character set that is a no-break space, if it has one: where the
  /// reading layout may fold as at a space.
  std::optional<char> no_break_space = std::nullopt;
  /// How link labels look: bold, or bare in plain mode and in the nodes titled "Table of
  /// Contents" and "Index".
  text_look label_look = text_look::bold;
  /// The byte of the guide's character set that is the registered sign, if it has one: the
  /// viewer's name ends in it.
  std::optional<char> registered_sign = std::nullopt;
  /// How inline commands are read: the printer's first letters or the viewer's names.
  markup_rule markup = markup_rule::printer_letters;
};

/// Told of each link label a body line writes; for programs that make the links clickable.
class link_listener {
 public:
  virtual ~link_listener() = default;
  /// A link closed on its line, its label's quote and its brace, wrote its label at
  /// [begin, end) of the output (empty labels too); `label` is the label as the line has it,
  /// `command` the link's text between the label's closing quote and the brace, both views into
  /// the line. A link whose brace the line lacks (a piece of a long line may have cut it off,
  /// and the target with it) is not told.
  virtual void link_written(const char* begin,
                            const char* end,
                            std::string_view label,
                            std::string_view command) = 0;
};

/// How the viewer shows a character: its styles and its pens (pen_names). Bold, and underline
/// where bold is off, are in the printed bytes too; the rest only here.
struct text_style {
  bool operator==(const text_style&) const = default;

  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::uint8_t foreground = text_pen;
  std::uint8_t background = background_pen;
};

/// What a viewer's command changes from where it stands in the printed text on: the style of the
/// characters, the rows' alignment and indents, or where a paragraph or a row ends.
enum class layout_change : std::uint8_t {
  style,
  align_left,
  align_centre,
  align_right,
  left_indent,       // value: columns
  paragraph_indent,  // value: columns more on a paragraph's first row
  defaults,          // left aligned, no indent
  paragraph_end,
  line_break,
};

/// One change, at `at` in the printed text.
struct layout_mark {
  const char* at = nullptr;
  layout_change change = layout_change::style;
  int value = 0;
  text_style style{};  // for layout_change::style: the style from here on
};

/// The viewer's reading besides the printer's emphasis (kept in the flags): the italic and pens
/// in force, the tab stops, and where to put the changes the commands make, in printed order.
struct viewer_state {
  bool italic_on = false;
  std::uint8_t foreground = text_pen;
  std::uint8_t background = background_pen;
  /// The columns of the tab stops, ascending; none: one every tab_width columns.
  std::vector<std::size_t> tab_stops;
  std::size_t tab_width = 8;
  std::vector<layout_mark>* marks = nullptr;
};

/// What the renderer carries from line to line: the current node's style and the emphasis, and
/// whom to tell of link labels (render_body_line only: the block render tells no one).
struct render_state {
  render_style style;
  emphasis flags;
  link_listener* links = nullptr;
  viewer_state viewer{};
};

/// The style of the characters written now in the viewer's reading.
inline text_style style_now(const render_state& state) {
  return {state.flags.bold_on,
          state.viewer.italic_on,
          state.flags.underline_on,
          state.viewer.foreground,
          state.viewer.background};
}

/// How ordinary text is written now: bare in plain mode, otherwise bold when bold is on (bold
/// wins), underlined when underline is on, else bare.
inline text_look look_for(const render_state& state) {
  if (state.style.document == document_style::plain) return text_look::bare;
  if (state.flags.bold_on) return text_look::bold;
  if (state.flags.underline_on) return text_look::underline;
  return text_look::bare;
}

/// The style for a node titled `title` in a document written as `document` says.
render_style style_for_node(render_style document, std::string_view title);

/// Whether `line` begins with a command that it does not close (a node's command such as
/// '@toc Main', an "@" or "@{" left open): such a line prints nothing at all. The scan_slack
/// bytes after the line must be readable.
bool is_command_line(std::string_view line);

/// Renders one body line (without its LF) to `out`: inline commands switch the emphasis or
/// write link labels, backslash escapes are dropped, and every character is written bare or
/// overstruck. Writes at most 3 * line.size() bytes and returns their end; may store
/// line_copy_slack bytes past it. The scan_slack bytes after the line must be readable (as in
/// a block).
char* render_body_line_at(char* out, std::string_view line, render_state& state);

/// Renders one body line (at most 159 characters, readable slack after it) as above into
/// `composed`. Returns the output line, possibly empty.
std::string_view render_body_line(std::string_view line,
                                  render_state& state,
                                  composed_line& composed);

/// What one block render took and wrote.
struct rendered_lines {
  std::size_t consumed = 0;  // input bytes taken: whole lines, each with its LF (and CR)
  std::size_t written = 0;   // output bytes written: the lines rendered, each ending in CR LF
  std::size_t lines = 0;     // lines taken
};

/// Renders the whole body lines at the start of `in` (as read: CR LF line ends drop their CR)
/// to `out`, each ending in CR LF, exactly as one render_body_line call a line would: at most
/// `max_lines`, stopping before the first line that opens or closes a node, that is read in
/// pieces (159 characters or more), that holds any other CR, or whose LF is not within `in`.
/// `out` needs room for 3 * in.size() + line_copy_slack bytes, and the scan_slack bytes after
/// `in` must be readable.
rendered_lines render_body_lines(std::string_view in,
                                 char* out,
                                 std::size_t max_lines,
                                 render_state& state);

}  // namespace guideprint
