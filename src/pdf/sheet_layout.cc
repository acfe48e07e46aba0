#include "pdf/sheet_layout.h"

#include <algorithm>
#include <limits>

#include "print/control_bytes.h"

namespace guideprint::pdf {

namespace {

constexpr std::size_t tab_width = 8;

/// The character a byte shows: itself, or a space for a control byte or a byte that
/// Windows-1252 leaves undefined.
char shown(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (value < 0x20 || value == 0x7f) return ' ';
  if (value == 0x81 || value == 0x8d || value == 0x8f || value == 0x90 || value == 0x9d) {
    return ' ';
  }
  return byte;
}

/// Strikes `byte` over the last cell, as a printer does after a backspace.
void strike_over(cell& last, char byte) {
  if (last.character == byte) {
    last.bold = true;
  } else if (last.character == '_') {
    last.character = shown(byte);
    last.underlined = true;
  } else if (byte == '_') {
    last.underlined = true;
  } else {
    last.character = shown(byte);
  }
}

/// Moves on to the next tab stop from column `from`, the cells passed being spaces, underlined
/// when `underlined` says.
void tab_from(std::vector<cell>& cells, std::size_t from, bool underlined) {
  cells.resize(from + tab_width - from % tab_width, {' ', false, underlined});
}

/// A tab struck over the last cell: the tab starts there. An underscore there becomes the
/// underline of the whole tab; any other character stays.
void strike_tab_over(std::vector<cell>& cells) {
  cell& last = cells.back();
  if (last.character == '_') {
    last.character = ' ';
    last.underlined = true;
  }
  tab_from(cells, cells.size() - 1, last.underlined);
}

/// Lays out `line` into `row` and calls `struck(index, span)` with the cells that each byte
/// strikes (an empty span at the cell it stands on for a backspace).
template <typename Struck>
void lay_out(std::string_view line, row_cells& row, Struck struck) {
  std::vector<cell>& cells = row.cells;
  cells.clear();
  bool backspaced = false;
  for (std::size_t index = 0; index < line.size(); ++index) {
    const char byte = line[index];
    const std::size_t before = cells.size();
    if (byte == BS) {
      backspaced = !cells.empty();
      struck(index, column_span{before, before});
      continue;
    }
    if (backspaced) {
      backspaced = false;
      if (byte == '\t') {
        strike_tab_over(cells);
      } else {
        strike_over(cells.back(), byte);
      }
      struck(index, column_span{before - 1, cells.size()});
    } else {
      if (byte == '\t') {
        tab_from(cells, before, false);
      } else {
        cells.push_back({shown(byte)});
      }
      struck(index, column_span{before, cells.size()});
    }
  }
}

}  // namespace

void lay_out_row(std::string_view line, row_cells& row) {
  lay_out(line, row, [](std::size_t, column_span) {});
}

column_span columns_struck(std::string_view line, std::size_t begin, std::size_t end) {
  row_cells row;
  column_span found;
  bool any = false;
  lay_out(line, row, [&](std::size_t index, column_span span) {
    if (index < begin || index >= end || span.first == span.last) return;
    found.first = any ? std::min(found.first, span.first) : span.first;
    found.last = any ? std::max(found.last, span.last) : span.last;
    any = true;
  });
  return found;
}

std::size_t inked_width(const row_cells& row) {
  const auto inked = std::find_if(row.cells.rbegin(), row.cells.rend(), [](const cell& c) {
    return c.character != ' ' || c.underlined;
  });
  return static_cast<std::size_t>(row.cells.rend() - inked);
}

std::vector<sheet_span> split_sheets(std::string_view document) {
  std::vector<sheet_span> sheets;
  std::uint64_t begin = 0;
  for (std::size_t at = document.find(FF); at != document.npos; at = document.find(FF, at + 1)) {
    sheets.push_back({begin, at});
    begin = at + 1;
  }
  return sheets;
}

text_extent measure_sheets(std::string_view document,
                           const std::vector<sheet_span>& sheets,
                           std::size_t first,
                           std::size_t last) {
  text_extent extent;
  row_cells row;
  for (std::size_t sheet = first; sheet < last; ++sheet) {
    std::size_t rows = 0;
    const auto& span = sheets[sheet];
    for_each_row(document.substr(span.begin, span.end - span.begin), [&](std::string_view line) {
      ++rows;
      lay_out_row(line, row);
      extent.columns = std::max(extent.columns, inked_width(row));
    });
    extent.rows = std::max(extent.rows, rows);
  }
  return extent;
}

double fitting_size(text_extent extent, double width, double height) {
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  const double across =
      extent.columns == 0
          ? unbounded
          : (width - 2 * margin) / (advance_per_size * static_cast<double>(extent.columns));
  const double down =
      extent.rows == 0 ? unbounded : (height - 2 * margin) / static_cast<double>(extent.rows);
  return std::min({largest_size, across, down});
}

page_setting choose_setting(text_extent extent, paper_size paper, orientation forced) {
  const text_extent block{std::max(extent.columns, least_block.columns),
                          std::max(extent.rows, least_block.rows)};
  const double upright = fitting_size(block, paper.width, paper.height);
  const double on_side = fitting_size(block, paper.height, paper.width);
  switch (forced) {
    case orientation::portrait: return {upright, false, block};
    case orientation::landscape: return {on_side, true, block};
    case orientation::automatic: break;
  }
  if (on_side > upright) return {on_side, true, block};
  return {upright, false, block};
}

}  // namespace guideprint::pdf
