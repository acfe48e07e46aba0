#include "pdf/sheet_layout.h"

#include <algorithm>
#include <limits>

#include "print/control_bytes.h"

namespace guideprint::pdf {

namespace {

/// Strikes `letter` over a cell, as a printer does after a backspace.
void strike_over(cell& last, char32_t letter) {
  // Equality is tested first, so "_" over "_" becomes a bold underscore and not an underlined one.
  if (last.letter == letter) {
    last.bold = true;
  } else if (last.letter == U'_') {
    last.letter = letter;
    last.underlined = true;
  } else if (letter == U'_') {
    last.underlined = true;
  } else {
    // Only the letter changes: bold or underline gained from earlier strikes stays with the cell.
    last.letter = letter;
  }
}

/// A tab struck over the cell `first`: an underscore there becomes the underline of the whole
/// tab, up to `last`; any other character stays.
void strike_tab_over(std::vector<cell>& cells, column_span span) {
  cell& over = cells[span.first];
  if (over.letter == U'_') {
    over.letter = U' ';
    over.underlined = true;
  }
  // The fill cell is built before the vector grows, so reading it through the reference `over` is
  // sound even if the cells move.
  cells.resize(span.last, {U' ', false, over.underlined});
}

/// Lays out `line` into `row` and calls `struck(index, span)` with the cells that each byte
/// strikes (an empty span at the cell it stands on for a backspace).
template <typename Struck>
void lay_out(std::string_view line, row_cells& row, const character_set& set, Struck struck) {
  std::vector<cell>& cells = row.cells;
  cells.clear();
  print_head head;
  for (std::size_t index = 0; index < line.size(); ++index) {
    const char byte = line[index];
    // Every byte goes through the head, backspaces too, since they move it and so decide where the
    // next byte lands.
    const column_span span = head.strike(byte);
    if (byte == BS) {
      // strikes nothing
    } else if (span.first < cells.size()) {
      if (byte == '\t') {
        strike_tab_over(cells, span);
      } else {
        strike_over(cells[span.first], shown_letter(byte, set));
      }
    } else if (byte == '\t') {
      cells.resize(span.last);
    } else {
      cells.push_back({shown_letter(byte, set)});
    }
    struck(index, span);
  }
}

}  // namespace

void lay_out_row(std::string_view line, row_cells& row, const character_set& set) {
  lay_out(line, row, set, [](std::size_t, column_span) {});
}

void lay_out_row(std::string_view line,
                 row_cells& row,
                 const character_set& set,
                 std::vector<column_span>& columns) {
  columns.resize(line.size());
  lay_out(line, row, set, [&](std::size_t index, column_span span) { columns[index] = span; });
}

column_span columns_struck(std::string_view line, std::size_t begin, std::size_t end) {
  row_cells row;
  std::vector<column_span> columns;
  lay_out_row(line, row, windows_1252(), columns);
  return columns_struck(columns, begin, end);
}

column_span columns_struck(const std::vector<column_span>& columns,
                           std::size_t begin,
                           std::size_t end) {
  column_span found;
  bool any = false;
  for (std::size_t byte = begin; byte < end && byte < columns.size(); ++byte) {
    const column_span span = columns[byte];
    if (span.first == span.last) continue;
    found.first = any ? std::min(found.first, span.first) : span.first;
    found.last = any ? std::max(found.last, span.last) : span.last;
    any = true;
  }
  return found;
}

std::size_t inked_width(const row_cells& row) {
  const auto inked = std::find_if(row.cells.rbegin(), row.cells.rend(), [](const cell& c) {
    return c.letter != U' ' || c.underlined;
  });
  // The distance from the reverse end is the last inked index plus one: 2 for "ab" with trailing
  // spaces, and 0 if nothing is inked.
  return static_cast<std::size_t>(row.cells.rend() - inked);
}

std::vector<sheet_span> split_sheets(std::string_view document) {
  std::vector<sheet_span> sheets;
  std::uint64_t begin = 0;
  for (std::size_t at = document.find(FF); at != document.npos; at = document.find(FF, at + 1)) {
    // A sheet is stored only once its closing form feed is found: "a", FF, "b", FF, "c" gives [0,
    // 1) and [2, 3), and "c" is dropped.
    sheets.push_back({begin, at});
    begin = at + 1;
  }
  return sheets;
}

// `last` must not exceed the number of sheets; an empty range gives 0 by 0.
text_extent measure_sheets(std::string_view document,
                           const std::vector<sheet_span>& sheets,
                           std::size_t first,
                           std::size_t last,
                           const character_set& set) {
  text_extent extent;
  row_cells row;
  for (std::size_t sheet = first; sheet < last; ++sheet) {
    std::size_t rows = 0;
    const auto& span = sheets[sheet];
    for_each_row(document.substr(span.begin, span.end - span.begin), [&](std::string_view line) {
      ++rows;
      lay_out_row(line, row, set);
      extent.columns = std::max(extent.columns, inked_width(row));
    });
    extent.rows = std::max(extent.rows, rows);
  }
  return extent;
}

double fitting_size(text_extent extent, double width, double height, double advance) {
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  // An empty dimension sets no bound, so an empty extent gets largest_size. For 79 by 63 on Letter
  // in Courier, the width allows 532 / 47.4 = 11.22 and the height 712 / 63 = 11.30, so 11.22 is
  // taken.
  const double across =
      extent.columns == 0 ? unbounded
                          : (width - 2 * margin) / (advance * static_cast<double>(extent.columns));
  const double down =
      extent.rows == 0 ? unbounded : (height - 2 * margin) / static_cast<double>(extent.rows);
  return std::min({largest_size, across, down});
}

page_setting choose_setting(text_extent extent,
                            paper_size paper,
                            orientation forced,
                            double advance) {
  const text_extent block{std::max(extent.columns, least_block.columns),
                          std::max(extent.rows, least_block.rows)};
  const page_setting upright{
      fitting_size(block, paper.width, paper.height, advance), false, block, advance};
  const page_setting on_side{
      fitting_size(block, paper.height, paper.width, advance), true, block, advance};
  switch (forced) {
    case orientation::portrait: return upright;
    case orientation::landscape: return on_side;
    case orientation::automatic: break;
  }
  // A tie stays upright. On Letter with 63 rows, 105 columns give 532 / 63 both ways; at 106 the
  // upright size falls to 532 / 63.6 and the sheet turns.
  return on_side.size > upright.size ? on_side : upright;
}

}  // namespace guideprint::pdf
