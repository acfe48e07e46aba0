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

}  // namespace

void lay_out_row(std::string_view line, row_cells& row) {
  row.cells.clear();
  row.character_columns.clear();
  bool backspaced = false;
  for (const char byte : line) {
    if (byte == BS) {
      backspaced = !row.cells.empty();
    } else if (backspaced) {
      backspaced = false;
      strike_over(row.cells.back(), byte);
    } else if (byte == '\t') {
      row.character_columns.push_back(row.cells.size());
      row.cells.resize(row.cells.size() + tab_width - row.cells.size() % tab_width);
    } else {
      row.character_columns.push_back(row.cells.size());
      row.cells.push_back({shown(byte)});
    }
  }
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

page_setting choose_setting(text_extent extent, paper_size paper) {
  const double upright = fitting_size(extent, paper.width, paper.height);
  const double on_side = fitting_size(extent, paper.height, paper.width);
  if (on_side > upright) return {on_side, true};
  return {upright, false};
}

}  // namespace guideprint::pdf
