#pragma once

#include <string_view>

#include "print/page_writer.h"

namespace guideprint {

/// The title page's state: whether the remarks read now stand inside a "@remark -*-" fence.
struct title_page {
  bool in_remark_block = false;
};

/// The name that a "@database " or "@author " line gives the title page: the quoted text when
/// its argument opens with a double quote, otherwise the whole rest of the line.
std::string_view title_page_argument(std::string_view line);

/// Writes what one front-matter line (without its LF) calls for on the title page: the
/// database name or the author centred with their empty lines, a fenced remark centred, or
/// nothing. Its lines are not counted and never break a page.
void write_title_page_line(title_page& state, page_writer& page, std::string_view line);

}  // namespace guideprint
