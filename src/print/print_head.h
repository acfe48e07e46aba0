#pragma once

// Where the bytes of a printed line land, as a line printer's head moves over them: the one
// reading of overstrike and tabs that every program laying the document out again shares.

#include <cstddef>

namespace guideprint {

/// Cells [first, last) of a printed row; empty when first == last.
struct column_span {
  bool operator==(const column_span&) const = default;

  std::size_t first = 0;
  std::size_t last = 0;
};

/// A printer's head moving along one row. Each byte strikes the cell under the head and moves
/// it on one cell; a tab moves it on to the next multiple of tab_width; a backspace moves it
/// back one cell, never before column 0 nor twice in a row, and the byte after it strikes that
/// cell again (a tab then moves on from there). Every byte but the backspace strikes a cell.
class print_head {
 public:
  static constexpr std::size_t tab_width = 8;

  /// Moves the head over `byte`. Returns the cells it strikes: an empty span at the head for a
  /// backspace. A span that starts before width() (as it was) strikes over a cell.
  column_span strike(char byte);
  /// The cells of the row so far: where the head stands, but after a backspace.
  std::size_t width() const { return width_; }

 private:
  std::size_t width_ = 0;
  bool backspaced_ = false;  // the next byte strikes the last cell again
};

}  // namespace guideprint
