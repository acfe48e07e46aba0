#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "guide/reading_layout.h"
#include "print/page_writer.h"

namespace guideprint {

/// The title page's state: whether the remarks read now stand inside a "@remark -*-" fence,
/// and how its lines are taken (in the reading layout a line wider than the page is folded,
/// each row centred).
struct title_page {
  bool in_remark_block = false;
  line_rule lines = line_rule::printer_pieces;
  std::optional<char> no_break_space;  // a blank where a line folds, as in fold_rows
  std::vector<row_span> rows;
};

/// The name that a "@database " or "@author " line gives the title page: the quoted text when
/// its argument opens with a double quote, otherwise the whole rest of the line.
std::string_view title_page_argument(std::string_view line);

/// Writes what one front-matter line (without its LF) calls for on the title page: the
/// database name or the author centred with their empty lines, a fenced remark centred, or
/// nothing. Its lines are not counted and never break a page. In the reading layout, a text
/// wider than the page is folded as body text is (fold_rows), each row centred.
void write_title_page_line(title_page& state, page_writer& page, std::string_view line);

}  // namespace guideprint
