/*
 * A backspace only sets a flag and leaves the width alone, so the row never shrinks and the next
 * byte strikes its last cell again.
 */
#include "print/print_head.h"

#include "print/control_bytes.h"

namespace guideprint {

namespace {

/// The tab stop after column `column`.
std::size_t next_tab_stop(std::size_t column) {
  return column + print_head::tab_width - column % print_head::tab_width;
}

}  // namespace

column_span print_head::strike(char byte) {
  const std::size_t before = width_;
  if (byte == BS) {
    backspaced_ = width_ > 0;
    return {before, before};
  }
  if (backspaced_) {
    backspaced_ = false;
    // The tab counts from the cell struck again: at width 8 that is column 7, so the width stays
    // 8.
    if (byte == '\t') width_ = next_tab_stop(before - 1);
    return {before - 1, width_};
  }
  width_ = byte == '\t' ? next_tab_stop(before) : before + 1;
  return {before, width_};
}

}  // namespace guideprint
