#include "guide/title_page.h"

#include "guide/commands.h"

namespace guideprint {

namespace {

/// The argument after a command word: the quoted text when it opens with a double quote,
/// otherwise the whole rest of the line.
std::string_view argument(std::string_view rest) {
  return rest.starts_with('"') ? quoted_text(rest) : rest;
}

}  // namespace

void write_title_page_line(title_page& state, page_writer& page, std::string_view line) {
  switch (line_command_of(line)) {
    case line_command::database:
      page.out.write_line_ends(10);
      center_line(page, argument(line.substr(database_command.size())));
      page.out.write_line_ends(5);
      break;
    case line_command::author:
      center_line(page, argument(line.substr(author_command.size())));
      page.out.write_line_ends(10);
      break;
    case line_command::remark_fence: state.in_remark_block = !state.in_remark_block; break;
    case line_command::remark:
      if (state.in_remark_block) center_line(page, line.substr(remark_command.size()));
      break;
    case line_command::none:
    case line_command::node:
    case line_command::endnode: break;
  }
}

}  // namespace guideprint
