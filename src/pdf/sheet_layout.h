#pragma once

// The printed document as sheets of paper: where each sheet begins, what each of its rows shows
// (characters in columns, bold, underlined), and the type size that fits every line whole.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/character_set.h"
#include "print/page_writer.h"
#include "print/print_head.h"

namespace guideprint::pdf {

/// One column of a row: the letter it shows and how.
struct cell {
  char32_t letter = U' ';
  bool bold = false;
  bool underlined = false;
  /// What the viewer's reading adds (style_entry): slanted, and the pens it is drawn in.
  bool italic = false;
  std::uint8_t foreground = 1;
  std::uint8_t background = 0;
};

/// A row of the document as a printer strikes it, one cell per column.
struct row_cells {
  std::vector<cell> cells;
};

/// Lays out one line of the document (without its line end) as a printer strikes it, the head
/// moving as print_head says: c BS c is bold c; "_" BS c and c BS "_" underline c ("_" BS "_"
/// is a bold underscore); any other a BS b shows b; "_" BS tab underlines the whole tab; every
/// other byte shows its letter in `set`, but control bytes, NUL included, and the bytes `set`
/// leaves undefined show as spaces. `row` is cleared first.
void lay_out_row(std::string_view line, row_cells& row, const character_set& set = windows_1252());

/// lay_out_row, and the cells each byte of `line` strikes, into `columns` (one span per byte,
/// empty at the cell it stands on for a backspace), for what names the row's bytes.
void lay_out_row(std::string_view line,
                 row_cells& row,
                 const character_set& set,
                 std::vector<column_span>& columns);

/// The cells that the bytes [begin, end) of `line` strike as lay_out_row lays it out: from the
/// first cell one of them strikes to the last. Empty when they strike none (backspaces alone,
/// or no bytes); offsets past the line count as its end.
column_span columns_struck(std::string_view line, std::size_t begin, std::size_t end);

/// columns_struck, from `columns`, the cells each byte of a line strikes (lay_out_row).
column_span columns_struck(const std::vector<column_span>& columns,
                           std::size_t begin,
                           std::size_t end);

/// The columns from the first to the last inked one of `row`: a character other than a space,
/// or an underline. 0 for a row with nothing inked.
std::size_t inked_width(const row_cells& row);

/// A sheet: the document's bytes from just after the form feed that begins it (or from the
/// start, for the first) to the next form feed. Its rows are its lines, the first one being the
/// rest of the form feed's line.
struct sheet_span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

/// The sheets of `document`: one for the text before its first form feed, then one per form
/// feed but the last (nothing after the final form feed is a sheet). CR bytes before an LF are
/// line ends of the document, not its text.
std::vector<sheet_span> split_sheets(std::string_view document);

/// Calls `each(line)` for every row of `text` (a sheet's bytes), without its CR LF or LF.
template <typename Each>
void for_each_row(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r' && end != text.npos) line.remove_suffix(1);
    each(line);
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
  }
}

/// The largest extent of a group of sheets: its widest inked line in columns, its tallest sheet
/// in rows.
struct text_extent {
  std::size_t columns = 0;
  std::size_t rows = 0;
};

/// The extent of the sheets [first, last) of `document`, its bytes letters of `set`.
text_extent measure_sheets(std::string_view document,
                           const std::vector<sheet_span>& sheets,
                           std::size_t first,
                           std::size_t last,
                           const character_set& set = windows_1252());

/// A sheet of paper, upright, in points (1/72 inch).
struct paper_size {
  double width = 0;
  double height = 0;
};

inline constexpr paper_size letter_paper{612, 792};
inline constexpr paper_size a4_paper{595, 842};

/// Courier's advance is 0.6 of its size (DejaVu Sans Mono's 0.602); rows are set one size
/// apart, as a printer's 10 characters and 6 lines to the inch are at 12 points in Courier, the
/// largest size taken.
inline constexpr double courier_advance = 0.6;
inline constexpr double largest_size = 12;
/// The margin on every side: above half an inch, so that no glyph's box reaches into it.
inline constexpr double margin = 40;

/// The type size, in points, at which `extent` fits between the margins of a sheet `width` by
/// `height` points, in a font whose advance is `advance` of its size, and at most largest_size.
double fitting_size(text_extent extent,
                    double width,
                    double height,
                    double advance = courier_advance);

/// The least block of text a group of sheets is set for: the running header's 79 columns, and
/// the 63 rows of a full page (the form feed's line, the header, two empty lines, 59 counted
/// lines). So every page of 79 columns or fewer is set at one size.
inline constexpr text_extent least_block{page_width, rows_per_page};

/// Which way sheets lie: each group as its text asks, or all of them as the user says.
enum class orientation { automatic, portrait, landscape };

/// How a group of sheets is set: the size, whether the sheets lie on their side, the block the
/// size was chosen for, and the font's advance.
struct page_setting {
  double size = largest_size;
  bool landscape = false;
  text_extent block = least_block;
  double advance = courier_advance;
};

/// The setting for a group of sheets whose text is `extent` on `paper`, in a font whose advance
/// is `advance` of its size: its block is `extent` and at least least_block; the size the
/// largest at which that fits; upright unless landscape gives strictly larger type, or as
/// `forced` says.
page_setting choose_setting(text_extent extent,
                            paper_size paper,
                            orientation forced = orientation::automatic,
                            double advance = courier_advance);

}  // namespace guideprint::pdf
