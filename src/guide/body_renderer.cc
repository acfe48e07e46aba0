#include "guide/body_renderer.h"

#include "print/byte_scan.h"
#include "print/control_bytes.h"
#include "print/overstrike.h"

namespace guideprint {

namespace {

constexpr std::size_t not_found = std::string_view::npos;

/// Appends `text` to `composed`, each character as `how` asks.
void append(composed_line& composed, std::string_view text, text_look how) {
  if (text.empty()) return;
  char* const out = composed.bytes.data() + composed.size;
  composed.size = static_cast<std::size_t>(write_looking(out, text, how) - composed.bytes.data());
}

/// The position of the next "@" or backslash from `from` on, or the end of the line.
std::size_t next_special(std::string_view line, std::size_t from) {
  return from + find_first_of(line.data() + from, line.size() - from, '@', '\\');
}

/// The position of the next `c` from `from` on, or not_found. The searches of a command are
/// short: an inline scan costs less than a library call.
std::size_t find_in_line(std::string_view line, char c, std::size_t from) {
  if (from >= line.size()) return not_found;
  const std::size_t at = from + find_first_of(line.data() + from, line.size() - from, c);
  return at == line.size() ? not_found : at;
}

/// The "f" command: bold follows whether the third character after the f is an "h" (as in
/// @{fg highlight}); a place past the end of the line is no "h".
bool colour_is_highlight(std::string_view line, std::size_t first) {
  return first + 3 < line.size() && line[first + 3] == 'h';
}

void apply_attribute(std::string_view line, std::size_t first, emphasis& flags) {
  switch (line[first]) {
    case 'f': flags.bold_on = colour_is_highlight(line, first); break;
    case 'b': flags.bold_on = true; break;
    case 'i': flags.underline_on = true; break;
    case 'u':
      flags.bold_on = false;
      flags.underline_on = false;
      break;
    default: break;
  }
}

/// Writes the label of the link whose opening quote stands at `quote`. Returns where the walk
/// goes on: after the brace that closes the link, or the end of the line when the label or the
/// link is not closed.
std::size_t render_link(std::string_view line,
                        std::size_t quote,
                        const render_style& style,
                        composed_line& composed) {
  const std::size_t label_end = find_in_line(line, '"', quote + 1);
  const std::size_t label_size = (label_end == not_found ? line.size() : label_end) - quote - 1;
  append(composed,
         line.substr(quote + 1, label_size),
         style.bare_links ? text_look::bare : text_look::bold);
  if (label_end == not_found) return line.size();
  const std::size_t brace = find_in_line(line, '}', label_end + 1);
  return brace == not_found ? line.size() : brace + 1;
}

/// Handles the "@" at `at`. Returns where the walk goes on. A command is closed by a "}" after
/// its first character; an unclosed one at the start of the line (a node-level command such as
/// '@toc Main') writes nothing of the line, and anywhere else the "@" is ordinary text.
std::size_t render_command(std::string_view line,
                           std::size_t at,
                           const render_style& style,
                           emphasis& flags,
                           composed_line& composed) {
  const std::size_t first = at + 2;
  if (first < line.size() && line[first] == '"') return render_link(line, first, style, composed);
  const std::size_t brace = first < line.size() ? find_in_line(line, '}', first + 1) : not_found;
  if (brace != not_found) {
    apply_attribute(line, first, flags);
    return brace + 1;
  }
  if (at == 0) return line.size();
  append(composed, line.substr(at, 1), look_for(style, flags));
  return at + 1;
}

}  // namespace

render_style style_for_node(bool plain_mode, std::string_view title) {
  return {plain_mode, plain_mode || title == "Table of Contents" || title == "Index"};
}

std::string_view render_body_line(std::string_view line,
                                  const render_style& style,
                                  emphasis& flags,
                                  composed_line& composed) {
  std::size_t special = next_special(line, 0);
  if (special == line.size() && look_for(style, flags) == text_look::bare) return line;
  composed.size = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (special < i) special = next_special(line, i);
    append(composed, line.substr(i, special - i), look_for(style, flags));
    if (special == line.size()) break;
    if (line[special] == '@') {
      i = render_command(line, special, style, flags, composed);
    } else if (special + 1 < line.size()) {
      append(composed, line.substr(special + 1, 1), look_for(style, flags));
      i = special + 2;
    } else {
      break;  // a backslash that ends the line writes nothing
    }
  }
  return composed.view();
}

}  // namespace guideprint
