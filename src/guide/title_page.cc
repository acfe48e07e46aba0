#include "guide/title_page.h"

#include "guide/quoted_text.h"

namespace guideprint {

namespace {

constexpr std::string_view database_command = "@database ";
constexpr std::string_view author_command = "@author ";
constexpr std::string_view remark_command = "@remark ";
constexpr std::string_view remark_fence = "@remark -*-";

/// The argument after a command word: the quoted text when it opens with a double quote,
/// otherwise the whole rest of the line.
std::string_view argument(std::string_view rest) {
  return rest.starts_with('"') ? quoted_text(rest) : rest;
}

}  // namespace

void write_title_page_line(title_page& state, page_writer& page, std::string_view line) {
  if (line.starts_with(database_command)) {
    page.out.write_line_ends(10);
    center_line(page, argument(line.substr(database_command.size())));
    page.out.write_line_ends(5);
  } else if (line.starts_with(author_command)) {
    center_line(page, argument(line.substr(author_command.size())));
    page.out.write_line_ends(10);
  } else if (line.starts_with(remark_fence)) {
    state.in_remark_block = !state.in_remark_block;
  } else if (line.starts_with(remark_command) && state.in_remark_block) {
    center_line(page, line.substr(remark_command.size()));
  }
}

}  // namespace guideprint
