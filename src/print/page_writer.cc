#include "print/page_writer.h"

#include <algorithm>
#include <charconv>

#include "print/control_bytes.h"

namespace guideprint {

namespace {

constexpr std::size_t title_field_width = 70;  // odd pages: title right-aligned in these columns
constexpr std::size_t number_field_width = 9;  // the page number's field on either side

void write_page_number(dos_output& out, std::uint64_t number, bool left_aligned) {
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
  const auto size = static_cast<std::size_t>(result.ptr - digits);
  const std::size_t padding = size < number_field_width ? number_field_width - size : 0;
  if (!left_aligned) out.write_spaces(padding);
  out.write({digits, size});
  if (left_aligned) out.write_spaces(padding);
}

}  // namespace

void node_title_text::assign(std::string_view text) {
  size = std::min(text.size(), capacity);
  std::copy_n(text.data(), size, bytes.data());
}

void start_page(page_writer& page) {
  const std::string_view title = page.node_title.view();
  constexpr char page_start[] = {FF, LF};
  page.out.write({page_start, sizeof page_start});
  if (page.page_number % 2 == 1) {
    page.out.write_spaces(title.size() < title_field_width ? title_field_width - title.size() : 0);
    page.out.write(title);
    write_page_number(page.out, page.page_number, false);
  } else {
    write_page_number(page.out, page.page_number, true);
    page.out.write(title);
  }
  ++page.page_number;
  page.out.write_line_ends(3);
}

void add_counted_lines(page_writer& page, int count) {
  page.line_on_page += count;
  if (page.line_on_page == lines_per_page + 1) {
    start_page(page);
    page.line_on_page = 1;
  }
}

void emit_line(page_writer& page, std::string_view text) {
  page.out.write_line(text);
  add_counted_lines(page, 1);
}

void center_line(page_writer& page, std::string_view text) {
  const std::size_t half = text.size() / 2;
  const std::size_t centre = page_width / 2;  // 39
  page.out.write_spaces(half < centre ? centre - half : 0);
  page.out.write_line(text);
}

}  // namespace guideprint
