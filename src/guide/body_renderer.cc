#include "guide/body_renderer.h"

#include <cstring>

#include "print/control_bytes.h"

namespace guideprint {

namespace {

enum class look { bare, bold, underline };

constexpr std::size_t not_found = std::string_view::npos;

look text_look(const render_style& style, const emphasis& flags) {
  if (style.plain_mode) return look::bare;
  if (flags.bold_on) return look::bold;
  if (flags.underline_on) return look::underline;
  return look::bare;
}

/// Appends `text` to `composed`, each character as `how` asks: c, c BS c or "_" BS c.
void append(composed_line& composed, std::string_view text, look how) {
  if (text.empty()) return;
  char* out = composed.bytes.data() + composed.size;
  if (how == look::bare) {
    std::memcpy(out, text.data(), text.size());
    composed.size += text.size();
    return;
  }
  for (const char c : text) {
    out[0] = how == look::bold ? c : '_';
    out[1] = BS;
    out[2] = c;
    out += 3;
  }
  composed.size += 3 * text.size();
}

/// Finds the next "@" or backslash of a line from a position on. Each byte is searched once:
/// the last hit of each kind is kept until the walk passes it.
class special_finder {
 public:
  explicit special_finder(std::string_view line)
      : line_(line), next_at_(find(0, '@')), next_backslash_(find(0, '\\')) {}

  std::size_t next(std::size_t from) {
    if (next_at_ < from) next_at_ = find(from, '@');
    if (next_backslash_ < from) next_backslash_ = find(from, '\\');
    return std::min(next_at_, next_backslash_);
  }

 private:
  std::size_t find(std::size_t from, char c) const {
    if (from >= line_.size()) return line_.size();
    const void* hit = std::memchr(line_.data() + from, c, line_.size() - from);
    return hit == nullptr ? line_.size() : static_cast<std::size_t>(static_cast<const char*>(hit) - line_.data());
  }

  std::string_view line_;
  std::size_t next_at_;
  std::size_t next_backslash_;
};

/// The "f" command: bold follows whether the third character after the f is an "h" (as in
/// @{fg highlight}); a place past the end of the line is no "h".
bool colour_is_highlight(std::string_view line, std::size_t first) {
  return first + 3 < line.size() && line[first + 3] == 'h';
}

void apply_attribute(std::string_view line, std::size_t first, emphasis& flags) {
  switch (line[first]) {
    case 'f':
      flags.bold_on = colour_is_highlight(line, first);
      break;
    case 'b':
      flags.bold_on = true;
      break;
    case 'i':
      flags.underline_on = true;
      break;
    case 'u':
      flags.bold_on = false;
      flags.underline_on = false;
      break;
    default:
      break;
  }
}

/// Writes the label of the link whose opening quote stands at `quote`. Returns where the walk
/// goes on: after the brace that closes the link, or the end of the line when the label or the
/// link is not closed.
std::size_t render_link(std::string_view line, std::size_t quote, const render_style& style,
                        composed_line& composed) {
  const std::size_t label_end = line.find('"', quote + 1);
  const std::size_t label_size = (label_end == not_found ? line.size() : label_end) - quote - 1;
  append(composed, line.substr(quote + 1, label_size), style.bare_links ? look::bare : look::bold);
  if (label_end == not_found) return line.size();
  const std::size_t brace = line.find('}', label_end + 1);
  return brace == not_found ? line.size() : brace + 1;
}

/// Handles the "@" at `at`. Returns where the walk goes on. A command is closed by a "}" after
/// its first character; an unclosed one at the start of the line (a node-level command such as
/// '@toc Main') writes nothing of the line, and anywhere else the "@" is ordinary text.
std::size_t render_command(std::string_view line, std::size_t at, const render_style& style,
                           emphasis& flags, composed_line& composed) {
  const std::size_t first = at + 2;
  if (first < line.size() && line[first] == '"') return render_link(line, first, style, composed);
  const std::size_t brace = first < line.size() ? line.find('}', first + 1) : not_found;
  if (brace != not_found) {
    apply_attribute(line, first, flags);
    return brace + 1;
  }
  if (at == 0) return line.size();
  append(composed, line.substr(at, 1), text_look(style, flags));
  return at + 1;
}

}  // namespace

render_style style_for_node(bool plain_mode, std::string_view title) {
  return {plain_mode, plain_mode || title == "Table of Contents" || title == "Index"};
}

void render_body_line(std::string_view line, const render_style& style, emphasis& flags,
                      composed_line& composed) {
  composed.size = 0;
  special_finder specials(line);
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t special = specials.next(i);
    append(composed, line.substr(i, special - i), text_look(style, flags));
    if (special == line.size()) break;
    if (line[special] == '@') {
      i = render_command(line, special, style, flags, composed);
    } else if (special + 1 < line.size()) {
      append(composed, line.substr(special + 1, 1), text_look(style, flags));
      i = special + 2;
    } else {
      break;  // a backslash that ends the line writes nothing
    }
  }
}

}  // namespace guideprint
