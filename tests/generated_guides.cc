/*
 * Builds a random guide from a seed: front matter, a first node that holds nearly every byte
 * value, then rounds of node lines, body lines and node ends until a target size is reached. The
 * tables mix valid commands with near misses and unclosed ones, so that the result strains a
 * parser without being pure noise. One draws object goes by reference through all the helpers, so
 * adding, removing or reordering a single draw, or changing the length of a table, changes what
 * the seeds produce.
 */
#include "generated_guides.h"

#include <array>
#include <random>
#include <string_view>

namespace guideprint::test_support {

namespace {

/// Draws from one seed with nothing but the engine's own output, which the C++ standard fixes:
/// the library's distributions differ between implementations.
class draws {
 public:
  explicit draws(std::uint32_t seed) : engine_(seed) {}
  /// A number from 0 to `count` - 1.
  std::size_t below(std::size_t count) { return engine_() % count; }
  /// True one time in `count`.
  bool one_in(std::size_t count) { return below(count) == 0; }
  template <typename T, std::size_t size>
  const T& pick(const std::array<T, size>& items) {
    // The index depends on the table's size, so a new entry shifts the choices for existing seeds
    // too.
    return items[below(size)];
  }

 private:
  std::mt19937 engine_;
};

// The last word has an "@" in the middle of plain text, where no command starts.
constexpr std::array<std::string_view, 12> words = {"the",
                                                    "disk",
                                                    "Drive",
                                                    "printer",
                                                    "node",
                                                    "guide",
                                                    "menu",
                                                    "amiga",
                                                    "text",
                                                    "page",
                                                    "ready",
                                                    "user@example.com"};

// Switches appear in both cases, next to commands with other arguments, links, an empty command,
// forms that never close, and backslash escapes. An unclosed one can swallow whatever body_line
// puts after it on the line.
constexpr std::array<std::string_view, 24> inline_commands = {"@{b}",
                                                              "@{B}",
                                                              "@{ub}",
                                                              "@{UB}",
                                                              "@{i}",
                                                              "@{I}",
                                                              "@{ui}",
                                                              "@{UI}",
                                                              "@{u}",
                                                              "@{U}",
                                                              "@{fg highlight}",
                                                              "@{FG HIGHLIGHT}",
                                                              "@{fg text}",
                                                              "@{Fg Text}",
                                                              "@{f}xh",
                                                              "@{bg red}",
                                                              "@{\" Intro \" link Intro 0}",
                                                              "@{\"Go\" LINK go}",
                                                              "@{}",
                                                              "@",
                                                              "@{",
                                                              "@{\"open",
                                                              "\\@{b}",
                                                              "\\\\"};

// Besides real commands in mixed case, these include names that only begin like one, such as
// @endnodes and @NODEX. Some entries end in a space and some do not, so "@node" can run straight
// into a quoted title.
constexpr std::array<std::string_view, 16> line_commands = {"@node ",
                                                            "@NODE ",
                                                            "@Node ",
                                                            "@nOdE ",
                                                            "@endnode",
                                                            "@ENDNODE",
                                                            "@EndNode",
                                                            "@endnodes",
                                                            "@node",
                                                            "@NODEX",
                                                            "@toc Main",
                                                            "@TOC Main",
                                                            "@next x",
                                                            "@database ",
                                                            "@Author ",
                                                            "@remark "};

// Used after a node's name and also straight after a line command. The empty entry leaves a bare
// command or a trailing space, and the one with xy leaves text after the closing quote.
constexpr std::array<std::string_view, 8> titles = {"\"Main\"",
                                                    "\"Table of Contents\"",
                                                    "\"Index\"",
                                                    "\"\"",
                                                    "\"a\" \"T\" xy",
                                                    "",
                                                    "\"Pink Floyd Guide\"",
                                                    "\"x\""};

/// The line end of a body line: LF, CR LF, or now and then a lone CR before it or two.
std::string_view line_end(draws& draw) {
  // Five draws in eight give a plain LF. Case 2 ends the line and adds an empty one after it.
  switch (draw.below(8)) {
    case 0: return "\r\n";
    case 1: return "\r\r\n";
    case 2: return "\r\n\r\n";
    default: return "\n";
  }
}

/// Any bytes but LF and 0x1A, so that the line stays one line of the guide.
void append_raw_bytes(draws& draw, std::string& line, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<char>(draw.below(256));
    // The byte is replaced rather than dropped, so the line gets exactly count bytes; CR thus
    // comes up for three of the 256 values.
    line += byte == '\n' || byte == '\x1a' ? '\r' : byte;
  }
}

/// A body line: words, commands and escapes, raw bytes, or a line of a chosen length.
std::string body_line(draws& draw) {
  std::string line;
  // Three draws in ten make the special lines; the other seven fall to the default, a line of
  // words and commands.
  switch (draw.below(10)) {
    case 0: append_raw_bytes(draw, line, draw.below(40)); break;
    case 1: {
      // 158 to 160 or 318 to 320 characters, where reads cut lines into pieces.
      const std::size_t length = (draw.one_in(2) ? 158 : 318) + draw.below(3);
      // A command adds several characters at once and may overshoot the length, so the resize
      // below cuts the line back, perhaps in the middle of a command, which is one more awkward
      // case.
      while (line.size() < length) {
        line += draw.one_in(6) ? std::string(draw.pick(inline_commands)) : "x";
      }
      line.resize(length);
      break;
    }
    case 2: line = std::string(draw.pick(line_commands)) + std::string(draw.pick(titles)); break;
    default:
      // Up to eleven items, about one in four a command. A space is left out one time in five, so
      // that words and commands also touch. A count of 0 leaves an empty line.
      for (std::size_t count = draw.below(12); count > 0; --count) {
        line += draw.one_in(4) ? draw.pick(inline_commands) : draw.pick(words);
        if (!draw.one_in(5)) line += ' ';
      }
  }
  return line + std::string(line_end(draw));
}

/// A node line: a plain or quoted name, in any case, with or without a title.
std::string node_line(draws& draw, std::size_t number) {
  constexpr std::array<std::string_view, 4> commands = {"@node ", "@NODE ", "@Node ", "@nOdE "};
  std::string line(draw.pick(commands));
  // The number comes from the caller's loop, which raises it on every round, so names are not
  // repeated but may skip numbers.
  const std::string name = "n" + std::to_string(number);
  line += draw.one_in(2) ? "\"" + name + "\"" : name;
  // One node line in four has no title, and the empty entry of the table adds only a trailing
  // space.
  if (!draw.one_in(4)) line += " " + std::string(draw.pick(titles));
  return line + std::string(line_end(draw));
}

std::string front_matter(draws& draw) {
  // No entry is a node line, so whatever is drawn here stays ahead of the first node. Names in
  // several cases, a near miss and free text stand among them, and a count of 0 gives a guide
  // without front matter.
  constexpr std::array<std::string_view, 10> lines = {"@database \"Generated\"",
                                                      "@DATABASE Big",
                                                      "@DATABASEX",
                                                      "@Author \"A. Writer\"",
                                                      "@AUTHOR",
                                                      "@remark -*-",
                                                      "@REMARK -*-",
                                                      "@Remark shown when fenced",
                                                      "@remark ",
                                                      "free text"};
  std::string text;
  for (std::size_t count = draw.below(8); count > 0; --count) {
    text += std::string(draw.pick(lines)) + std::string(line_end(draw));
  }
  return text;
}

}  // namespace

std::string generated_guide(std::uint32_t seed) {
  draws draw(seed);
  std::string guide = front_matter(draw);
  // One seed in four aims at 135168 bytes or more, past 128 KiB; the others stay small. The size
  // is a target to reach, not a limit: the last round may run past it, and a small one may be met
  // before the loop starts.
  const std::size_t size = seed % 4 == 3 ? 128 * 1024 + 4096 + draw.below(8192) : draw.below(6000);
  // Every byte value in body lines, in a node, once per guide.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    // LF would split the line and 0x1A would end the guide early, which leaves 254 values. 0x1A
    // gets into a guide only through the DOS ending below.
    if (byte != '\n' && byte != '\x1a') every_byte += static_cast<char>(byte);
  }
  // Node 0 is written in every guide, so even the smallest has a node to print.
  guide += node_line(draw, 0) + every_byte + "\n";
  for (std::size_t number = 1; guide.size() < size; ++number) {
    // Only one round in three opens a node. The other rounds go on with the current one or, after
    // an end line, put body lines outside any node.
    if (draw.one_in(3)) guide += node_line(draw, number);
    for (std::size_t lines = draw.below(40); lines > 0; --lines) guide += body_line(draw);
    if (draw.one_in(4)) guide += draw.one_in(2) ? "@endnode\nbetween nodes\n" : "@ENDNODE\n";
  }
  // The end of a DOS file, now and then, with text after it that must not count.
  if (draw.one_in(8)) guide += "last\x1a@node after \"After\"\nnever\n";
  return guide;
}

}  // namespace guideprint::test_support
