#pragma once

// The reading layout: a guide's lines taken whole, as its viewer shows them, and folded into
// rows that fit the page; wrapped at word boundaries where the guide asks its viewer to wrap
// them, and otherwise kept whole up to the printer's longest line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guide/commands.h"
#include "guide/dos_input.h"
#include "print/page_writer.h"

namespace guideprint {

/// How the guide's lines are taken: in pieces of at most 159 characters, as the printer's
/// document has them, or whole, each folded into rows that fit and wrapped where the guide asks
/// for it, as a reader of the guide on paper or on screen expects them.
enum class line_rule { printer_pieces, reading_layout };

/// How a node's text is wrapped: each line as written (folded only where it is wider than the
/// printer's line), each line a paragraph wrapped to the page (@wordwrap), or paragraphs of the
/// lines between blank lines, joined with a space and wrapped (@smartwrap).
enum class wrapping { none, wordwrap, smartwrap };

/// The wrapping from `line` on: what a wrap command there asks for, else `current`.
constexpr wrapping wrapping_after(std::string_view line, wrapping current) {
  switch (wrap_command_of(line)) {
    case wrap_command::wordwrap: return wrapping::wordwrap;
    case wrap_command::smartwrap: return wrapping::smartwrap;
    case wrap_command::none: break;
  }
  return current;
}

/// Wrapped text fills rows a little wider than the page's 79 columns, so that a line its author
/// wrote to the width of a wider screen (up to 84 columns) is never folded to leave one word
/// alone; text as written may take the printer's longest line.
inline constexpr std::size_t wrapped_width = 84;
inline constexpr std::size_t widest_row = max_line_length;

/// The most columns a row of text wrapped as `wrap` takes.
constexpr std::size_t row_width(wrapping wrap) {
  return wrap == wrapping::none ? widest_row : wrapped_width;
}

/// Whether `line` (of the guide) is blank: empty, or spaces and tabs only. In smartwrap text a
/// blank line ends a paragraph.
constexpr bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(word_separators) == std::string_view::npos;
}

/// The bytes [begin, end) of a printed paragraph that make one row.
struct row_span {
  bool operator==(const row_span&) const = default;

  std::size_t begin = 0;
  std::size_t end = 0;
};

/// Folds `printed`, a paragraph as the renderer writes it (characters bare or overstruck, tabs,
/// the guide's own control bytes), into rows of at most `width` columns as print_head counts
/// them, into `rows` (cleared first). A row ends before the last run of blanks that follows its
/// text and fits, the blanks dropped; where there is none, after the last character that fits.
/// Blanks are spaces and tabs, bold or underlined, and `no_break_space` where the guide's
/// character set has one: guides of the era put it between words as often as a space, and a
/// reader would rather see the row end there than inside a word. The first row keeps the
/// paragraph's leading blanks, the others start at their first character. A form feed starts a
/// new sheet, whose row counts from column 0. A fold never falls between the bytes of one
/// character (c BS c). An empty paragraph is one empty row. The first row may be given a width
/// of its own (`first_width`, where a paragraph's first row is indented otherwise).
void fold_rows(std::string_view printed,
               std::size_t width,
               std::vector<row_span>& rows,
               std::optional<char> no_break_space = std::nullopt,
               std::optional<std::size_t> first_width = std::nullopt);

/// Text that the padded searches may read past: scan_slack bytes after it stay readable. Grows
/// to the longest text it holds, and keeps that room.
class padded_text {
 public:
  void clear() { size_ = 0; }
  void append(std::string_view text);
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::string bytes_;  // the text, then at least scan_slack bytes
  std::size_t size_ = 0;
};

/// Room to render a paragraph into, grown to the largest asked for, its bytes not cleared.
class render_room {
 public:
  /// At least `size` bytes; what an earlier call stored there is lost when it grows.
  char* at_least(std::size_t size);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace guideprint
