#include "guide/body_renderer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "print/byte_scan.h"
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

/// Overstrikes 16 characters at a time with byte shuffles, which x86 processors have had since
/// 2006 (SSSE3) but x86-64 does not promise: used only where the processor reports them.
/// Output byte p of a group of 48 is character p / 3, or BS (p % 3 == 1), or "_" for underline
/// (p % 3 == 0). Returns how many characters it wrote: `size` rounded down to 16.
/// For each of the three 16-byte parts of a group: which character each byte takes (0x80: none)
/// and the fixed byte it takes instead.
struct overstrike_pattern {
  alignas(16) char picks[3][16];
  alignas(16) char fixed[3][16];
};

constexpr overstrike_pattern make_pattern(bool bold) {
  overstrike_pattern pattern{};
  for (int p = 0; p < 48; ++p) {
    const bool from_text = p % 3 == 2 || (p % 3 == 0 && bold);
    pattern.picks[p / 16][p % 16] = from_text ? static_cast<char>(p / 3) : static_cast<char>(0x80);
    pattern.fixed[p / 16][p % 16] = from_text ? 0 : p % 3 == 1 ? BS : '_';
  }
  return pattern;
}

constexpr overstrike_pattern bold_pattern = make_pattern(true);
constexpr overstrike_pattern underline_pattern = make_pattern(false);

__attribute__((target("ssse3"))) std::size_t overstrike_by_sixteen(char* out,
                                                                   const char* in,
                                                                   std::size_t size,
                                                                   bool bold) {
  const overstrike_pattern& pattern = bold ? bold_pattern : underline_pattern;
  __m128i pick[3], constant[3];
  for (int part = 0; part < 3; ++part) {
    pick[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.picks[part]));
    constant[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.fixed[part]));
  }
  std::size_t done = 0;
  for (; done + 16 <= size; done += 16, out += 48) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    for (int part = 0; part < 3; ++part) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part),
                       _mm_or_si128(_mm_shuffle_epi8(text, pick[part]), constant[part]));
    }
  }
  return done;
}

const bool processor_shuffles_bytes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

#endif

/// Appends `text` to `composed`, each character as `how` asks: c, c BS c or "_" BS c. An
/// overstruck character is stored as one four-byte word of which the fourth byte is overwritten
/// by the next character (the buffer keeps a byte of room for the last one).
void append(composed_line& composed, std::string_view text, look how) {
  if (text.empty()) return;
  char* out = composed.bytes.data() + composed.size;
  if (how == look::bare) {
    std::memcpy(out, text.data(), text.size());
    composed.size += text.size();
    return;
  }
  composed.size += 3 * text.size();
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (processor_shuffles_bytes && text.size() >= 16) {
    const std::size_t done =
        overstrike_by_sixteen(out, text.data(), text.size(), how == look::bold);
    out += 3 * done;
    text.remove_prefix(done);
  }
#endif
  for (const char c : text) {
    if constexpr (std::endian::native == std::endian::little) {
      const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
      const std::uint32_t word =
          (how == look::bold ? byte : std::uint32_t{'_'}) | std::uint32_t{BS} << 8 | byte << 16;
      std::memcpy(out, &word, sizeof word);
    } else {
      out[0] = how == look::bold ? c : '_';
      out[1] = BS;
      out[2] = c;
    }
    out += 3;
  }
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
  append(composed, line.substr(quote + 1, label_size), style.bare_links ? look::bare : look::bold);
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
  append(composed, line.substr(at, 1), text_look(style, flags));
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
  if (special == line.size() && plain_text_unchanged(style, flags)) return line;
  composed.size = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (special < i) special = next_special(line, i);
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
  return composed.view();
}

}  // namespace guideprint
