#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/dos_output.h"
#include "print/slack.h"

namespace guideprint {

/// Width of a printed line in columns: the rule, the odd-page header and centring assume it.
inline constexpr std::size_t page_width = 79;
/// Counted lines per page; the page breaks right after the last of them.
inline constexpr int lines_per_page = 59;
/// The rows of a full page: the form feed's line, the running header, two empty lines, and the
/// counted lines.
inline constexpr int rows_per_page = 4 + lines_per_page;

/// The title of the current node, kept whole: a line read never holds more than 159 characters.
struct node_title_text {
  static constexpr std::size_t capacity = 159;

  /// Replaces the title; bytes past `capacity` are cut (no line read is that long).
  void assign(std::string_view text);
  std::string_view view() const { return {bytes.data(), size}; }

  /// The bytes after the title stay readable, as write_overstruck needs.
  std::array<char, capacity + scan_slack> bytes{};
  std::size_t size = 0;
};

/// Told where each page of the document starts; for programs that lay the pages out again.
class page_listener {
 public:
  virtual ~page_listener() = default;
  /// Page `number` starts with the form feed at byte `offset` of the document.
  virtual void page_started(std::uint64_t number, std::uint64_t offset) = 0;
};

/// The page state of the document and the stream it writes to.
struct page_writer {
  explicit page_writer(dos_output& output) : out(output) {}

  dos_output& out;
  node_title_text node_title;
  /// The number the next running header prints; counts on across nodes, never wraps.
  std::uint64_t page_number = 0;
  /// Lines on the current page, 1 after the page start of a node.
  int line_on_page = 0;
  /// Told of every page start, when set.
  page_listener* listener = nullptr;
};

/// Starts a page: FF LF, the running header (odd pages "%70s%9u", even pages "%-9u%s" of
/// node_title and page_number), then two empty lines. Increments page_number only.
void start_page(page_writer& page);

/// Writes `text` as one counted line; after the 59th counted line of a page, starts the next
/// page at once and sets line_on_page to 1.
void emit_line(page_writer& page, std::string_view text);

/// The number of counted lines that can still be written before the page breaks (the last
/// of them breaks it).
inline int lines_left_on_page(const page_writer& page) {
  return lines_per_page + 1 - page.line_on_page;
}

/// Room for counted lines to be stored straight in the stream: all that its block has left, at
/// least `least` bytes (at most the stream's block_size). Sets `room` to its size; null when the
/// stream has failed. They count once emit_stored_lines is called.
inline char* line_room(page_writer& page, std::size_t least, std::size_t& room) {
  return page.out.reserve(least, room);
}

/// Writes the `count` lines of `size` bytes in all stored at line_room (each ending in CR LF; at
/// most lines_left_on_page()) as one counted line each, breaking the page as `count` emit_line
/// calls would.
void emit_stored_lines(page_writer& page, std::size_t size, int count);

/// Writes `text` centred on the 79-column line (39 - len/2 spaces, none when that is not
/// positive) as an uncounted line.
void center_line(page_writer& page, std::string_view text);

}  // namespace guideprint
