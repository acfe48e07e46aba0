#include "guide/title_page.h"

#include "guide/commands.h"

namespace guideprint {

namespace {

/// The argument after a command word: the quoted text when it opens with a double quote,
/// otherwise the whole rest of the line.
std::string_view argument(std::string_view rest) {
  return rest.starts_with('"') ? quoted_text(rest) : rest;
}

/// Writes `text` centred; in the reading layout, folded into rows as wide as the page at most,
/// each centred.
void centre(title_page& state, page_writer& page, std::string_view text) {
  if (state.lines == line_rule::printer_pieces) {
    center_line(page, text);
    return;
  }
  fold_rows(text, page_width, state.rows, state.no_break_space);
  for (const row_span& row : state.rows)
    center_line(page, text.substr(row.begin, row.end - row.begin));
}

}  // namespace

std::string_view title_page_argument(std::string_view line) {
  switch (line_command_of(line)) {
    case line_command::database: return argument(line.substr(database_command.size()));
    case line_command::author: return argument(line.substr(author_command.size()));
    case line_command::none:
    case line_command::node:
    case line_command::endnode:
    case line_command::remark_fence:
    case line_command::remark: return {};
  }
  return {};
}

void write_title_page_line(title_page& state, page_writer& page, std::string_view line) {
  switch (line_command_of(line)) {
    case line_command::database:
      page.out.write_line_ends(10);
      centre(state, page, title_page_argument(line));
      page.out.write_line_ends(5);
      break;
    case line_command::author:
      centre(state, page, title_page_argument(line));
      page.out.write_line_ends(10);
      break;
    case line_command::remark_fence: state.in_remark_block = !state.in_remark_block; break;
    case line_command::remark:
      if (state.in_remark_block) centre(state, page, line.substr(remark_command.size()));
      break;
    case line_command::none:
    case line_command::node:
    case line_command::endnode: break;
  }
}

}  // namespace guideprint
