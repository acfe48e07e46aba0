#include "guide/reading_layout.h"

#include <algorithm>
#include <cstring>

#include "print/control_bytes.h"
#include "print/print_head.h"
#include "print/slack.h"

namespace guideprint {

namespace {

/// The end of the character that starts at `begin`: its byte and every byte a backspace
/// strikes over it, with backspaces before it (a row that starts with one).
std::size_t character_end(std::string_view printed, std::size_t begin) {
  std::size_t end = begin;
  while (end < printed.size() && printed[end] == BS) ++end;
  if (end < printed.size()) ++end;
  while (end < printed.size() && printed[end] == BS) {
    while (end < printed.size() && printed[end] == BS) ++end;
    if (end < printed.size()) ++end;
  }
  return end;
}

/// The bytes that show blanks in the paragraph being folded.
struct blanks_of {
  std::optional<char> no_break_space;
  bool operator()(char byte) const { return byte == ' ' || byte == '\t' || byte == no_break_space; }
};

/// Whether the character [begin, end) shows a blank: a blank byte, bold or underlined.
bool is_blank(std::string_view printed, std::size_t begin, std::size_t end, blanks_of blank) {
  char last = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const char byte = printed[i];
    if (byte == BS) continue;
    if (!blank(byte) && byte != '_') return false;
    last = byte;
  }
  return last != 0 && blank(last);
}

/// Whether the character [begin, end) is a form feed, which starts a new sheet.
bool is_form_feed(std::string_view printed, std::size_t begin, std::size_t end) {
  return std::find(printed.begin() + static_cast<std::ptrdiff_t>(begin),
                   printed.begin() + static_cast<std::ptrdiff_t>(end),
                   FF) != printed.begin() + static_cast<std::ptrdiff_t>(end);
}

/// The first character from `from` on that is not blank, or the end.
std::size_t after_blanks(std::string_view printed, std::size_t from, blanks_of blank) {
  while (from < printed.size()) {
    const std::size_t end = character_end(printed, from);
    if (!is_blank(printed, from, end, blank)) break;
    from = end;
  }
  return from;
}

/// Where the row that starts at `start` ends, and where the next one starts.
struct fold {
  std::size_t row_end;
  std::size_t next;
};

/// The fold of the row that starts at `start`: before the last run of blanks after text that
/// fits in `width` columns, else after the last character that fits; none where the rest fits.
fold next_fold(std::string_view printed, std::size_t start, std::size_t width, blanks_of blank) {
  print_head head;
  bool text_seen = false;                       // a character that is not blank stands in the row
  bool in_blanks = false;                       // the characters just passed are blanks
  std::size_t blanks = std::string_view::npos;  // the last run of blanks after text
  for (std::size_t at = start, end; at < printed.size(); at = end) {
    end = character_end(printed, at);
    if (is_form_feed(printed, at, end)) {
      // The rest of the row stands on the next sheet, from its first column.
      head = print_head();
      text_seen = in_blanks = false;
      blanks = std::string_view::npos;
      continue;
    }
    const bool is_a_blank = is_blank(printed, at, end, blank);
    for (std::size_t i = at; i < end; ++i) head.strike(printed[i]);
    if (head.width() > width) {
      if (is_a_blank) {
        const std::size_t row_end = text_seen && in_blanks ? blanks : at;
        return {row_end, after_blanks(printed, at, blank)};
      }
      if (blanks != std::string_view::npos) return {blanks, after_blanks(printed, blanks, blank)};
      if (at == start) return {end, end};  // no character is that wide; never stand still
      return {at, at};
    }
    if (is_a_blank && !in_blanks && text_seen) blanks = at;
    in_blanks = is_a_blank;
    text_seen = text_seen || !is_a_blank;
  }
  return {printed.size(), printed.size()};
}

}  // namespace

void fold_rows(std::string_view printed,
               std::size_t width,
               std::vector<row_span>& rows,
               std::optional<char> no_break_space,
               std::optional<std::size_t> first_width) {
  rows.clear();
  const std::size_t first = first_width.value_or(width);
  // The common line: too few bytes to be wider than the row, no tab to widen it.
  if (printed.empty() ||
      (printed.size() <= first && std::memchr(printed.data(), '\t', printed.size()) == nullptr)) {
    rows.push_back({0, printed.size()});
    return;
  }
  std::size_t start = 0;
  do {
    const fold at = next_fold(printed, start, start == 0 ? first : width, {no_break_space});
    rows.push_back({start, at.row_end});
    start = at.next;
  } while (start < printed.size());
}

void padded_text::append(std::string_view text) {
  const std::size_t size = size_ + text.size();
  if (bytes_.size() < size + scan_slack) bytes_.resize(std::max(size, 2 * size_) + scan_slack);
  if (!text.empty()) std::memcpy(bytes_.data() + size_, text.data(), text.size());
  size_ = size;
}

char* render_room::at_least(std::size_t size) {
  if (size > size_) {
    size_ = std::max(size, 2 * size_);
    bytes_ = std::make_unique_for_overwrite<char[]>(size_);
  }
  return bytes_.get();
}

}  // namespace guideprint
