#include "print/page_writer.h"

#include <algorithm>
#include <charconv>

#include "print/control_bytes.h"

namespace guideprint {

namespace {

constexpr std::size_t title_field_width = 70;  // odd pages: title right-aligned in these columns
constexpr std::size_t number_field_width = 9;  // the page number's field on either side

/// Appends the page number to `out`, padded with spaces to its field on the left (right-
/// aligned) or on the right. Returns the end of what it appended.
char* append_page_number(char* out, std::uint64_t number, bool left_aligned) {
  char digits[24];
  const auto size = static_cast<std::size_t>(
      std::to_chars(std::begin(digits), std::end(digits), number).ptr - digits);
  const std::size_t padding = size < number_field_width ? number_field_width - size : 0;
  if (!left_aligned) out = std::fill_n(out, padding, ' ');
  out = std::copy_n(digits, size, out);
  if (left_aligned) out = std::fill_n(out, padding, ' ');
  return out;
}

}  // namespace

void node_title_text::assign(std::string_view text) {
  size = std::min(text.size(), capacity);
  std::copy_n(text.data(), size, bytes.data());
}

void start_page(page_writer& page) {
  if (page.listener != nullptr)
    page.listener->page_started(page.page_number, page.out.bytes_written());
  const std::string_view title = page.node_title.view();
  // The header is at most a 70-column field or the title, and the number's field.
  char header[node_title_text::capacity + title_field_width + 24];
  char* end = header;
  if (page.page_number % 2 == 1) {
    end = std::fill_n(
        end, title.size() < title_field_width ? title_field_width - title.size() : 0, ' ');
    end = std::copy(title.begin(), title.end(), end);
    end = append_page_number(end, page.page_number, false);
  } else {
    end = append_page_number(end, page.page_number, true);
    end = std::copy(title.begin(), title.end(), end);
  }
  ++page.page_number;
  constexpr char page_start[] = {FF};
  page.out.write_line({page_start, sizeof page_start});
  page.out.write_line({header, static_cast<std::size_t>(end - header)});
  page.out.write_line_ends(2);
}

namespace {

/// Counts `count` lines just written, breaking the page after its last counted line.
void count_lines(page_writer& page, int count) {
  page.line_on_page += count;
  if (page.line_on_page == lines_per_page + 1) {
    start_page(page);
    page.line_on_page = 1;
  }
}

}  // namespace

void emit_stored_lines(page_writer& page, std::size_t size, int count) {
  page.out.commit(size);
  count_lines(page, count);
}

void emit_line(page_writer& page, std::string_view text) {
  page.out.write_line(text);
  count_lines(page, 1);
}

void center_line(page_writer& page, std::string_view text) {
  const std::size_t half = text.size() / 2;
  const std::size_t centre = page_width / 2;  // 39
  page.out.write_spaces(half < centre ? centre - half : 0);
  page.out.write_line(text);
}

}  // namespace guideprint
