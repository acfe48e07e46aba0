#include "guide/body_renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "byte_diff.h"
#include "expected_bytes.h"
#include "print/slack.h"

namespace guideprint {
namespace {

using test_support::bold;
using test_support::same_bytes;
using test_support::underlined;

/// `size` characters, no two neighbours alike, through letters, digits and high bytes; no "@"
/// or backslash among them.
std::string distinct(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    const auto c = static_cast<char>(0x21 + (i * 7) % 0xde);
    if (c != '@' && c != '\\') text += c;
  }
  return text;
}

constexpr emphasis none{false, false};
constexpr emphasis bold_only{true, false};
constexpr emphasis underline_only{false, true};
constexpr emphasis both{true, true};

struct render_case {
  std::string line;
  std::string expected;
  emphasis before = none;
  emphasis after = none;
  std::string title = "Main";
  document_style style = document_style::overstrike;
};

/// `text` followed by the readable slack that lines in a block have; the slack is full of bytes
/// the renderer looks for, which must not count.
std::string with_slack(const std::string& text) {
  return text + test_support::repeated("\n@\\}\"", scan_slack / 4 + 1);
}

void check(const render_case& c) {
  render_state state{style_for_node({c.style}, c.title), c.before};
  const emphasis& flags = state.flags;
  composed_line composed;
  composed.size = 12345 % composed_line::capacity;  // every line starts empty
  const std::string padded = with_slack(c.line);
  const std::string_view rendered =
      render_body_line(std::string_view(padded).substr(0, c.line.size()), state, composed);
  EXPECT_TRUE(same_bytes(c.expected, rendered))
      << "line '" << test_support::escaped(c.line) << "' in '" << c.title << "'"
      << (c.style == document_style::plain ? " (plain)" : "");
  EXPECT_EQ(c.after.bold_on, flags.bold_on)
      << "bold after '" << test_support::escaped(c.line) << "'";
  EXPECT_EQ(c.after.underline_on, flags.underline_on)
      << "underline after '" << test_support::escaped(c.line) << "'";
}

// Emphasis: bold as c BS c, italic as "_" BS c, bold winning, spaces emphasised like letters,
// the flags running on past the line.
TEST(RenderBodyLine, WritesEmphasisByOverstrike) {
  const render_case cases[] = {
      {"Some @{b}bold@{ub} and @{i}italic@{ui} text.",
       "Some " + bold("bold") + " and " + underlined("italic") + " text."},
      {"Some @{b}bold@{ub} and @{i}italic@{ui} text.",
       "Some bold and italic text.",
       none,
       none,
       "Main",
       document_style::plain},
      {"@{b}a b", bold("a b"), none, bold_only},
      {"@{i}a b", underlined("a b"), none, underline_only},
      {"@{b}@{i}x@{ub}y", bold("x") + "y", none, none},
      {"@{i}@{b}x", bold("x"), none, both},
      {"carried on", bold("carried on"), bold_only, bold_only},
      {"carried on", underlined("carried on"), underline_only, underline_only},
      {"carried on", bold("carried on"), both, both},
      {"x@{ui}y", bold("x") + "y", both, none},
      {"@{u}a@{b}b@{uu}c", "a" + bold("b") + "c", both, none},
      {"@{c}a", underlined("a"), underline_only, underline_only},
      {"@{bg red}a", bold("a"), none, bold_only},
      // Attribute letters in any case; bytes from 0x80 up never fold.
      {"Some @{B}bold@{UB} and @{I}italic@{UI} text.",
       "Some " + bold("bold") + " and " + underlined("italic") + " text."},
      {"@{B}x@{Ub}y@{I}z", bold("x") + "y" + underlined("z"), none, underline_only},
      {"@{U}a", "a", both, none},
      {"@{\xc2}a@{\xc9}b@{\xd5}c", "abc", none, none},
      {"@{\xe2}a", bold("a"), bold_only, bold_only},
      {"@{b}x", "x", none, bold_only, "Main", document_style::plain},
      {"x", "x", both, both, "Main", document_style::plain},
      {std::string("a\0b", 3), bold(std::string("a\0b", 3)), bold_only, bold_only},
      {"\xe4\xf6", underlined("\xe4\xf6"), underline_only, underline_only},
      // Long runs, every character different, at every length around sixteen and its multiples.
      {"@{b}" + distinct(15) + "@{i}" + distinct(16) + "@{ub}" + distinct(17),
       bold(distinct(15)) + bold(distinct(16)) + distinct(17)},
      {distinct(33), underlined(distinct(33)), underline_only, underline_only},
      {distinct(48) + "@{b}" + distinct(31),
       underlined(distinct(48)) + bold(distinct(31)),
       underline_only,
       both},
      {distinct(150), bold(distinct(150)), bold_only, bold_only},
  };
  for (const auto& c : cases) check(c);
}

// The "f" command looks three places past the f, whatever stands there; a place past the end
// of the line is no "h".
TEST(RenderBodyLine, ColourCommandsSwitchBoldByTheThirdCharacter) {
  const render_case cases[] = {
      {"@{fg highlight}x@{fg text}y", bold("x") + "y", none, none},
      {"@{FG HIGHLIGHT}x@{Fg Text}y", bold("x") + "y", none, none},
      {"@{fG hIGHLIGHT}x", bold("x"), none, bold_only},
      {"@{fg \xc8ighlight}x", "x", bold_only, none},
      {"@{fg shine}x", "x", bold_only, none},
      {"@{f}xh", bold("xh"), none, bold_only},
      {"@{f}x", "x", bold_only, none},
      {"@{f}", "", bold_only, none},
      {"@{fg}", "", bold_only, none},
      {"ab@{f}", "ab", none, none},
  };
  for (const auto& c : cases) check(c);
}

// Links: the label bold whatever the flags, bare in plain mode and in the two index nodes.
TEST(RenderBodyLine, WritesLinkLabels) {
  const render_case cases[] = {
      {"@{\" Intro \" link Intro 0}", bold(" Intro ")},
      {"@{\" Intro \" link Intro 0}", " Intro ", none, none, "Table of Contents"},
      {"@{\" Intro \" link Intro 0}", " Intro ", none, none, "Index"},
      {"@{\" Intro \" link Intro 0}", " Intro ", none, none, "Main", document_style::plain},
      {"@{\" Intro \" link Intro 0}", bold(" Intro "), none, none, "Index "},
      {"@{\" Intro \" link Intro 0}", bold(" Intro "), none, none, "index"},
      {"See @{\"Go\" link Go}!", "See " + bold("Go") + "!"},
      {"a@{\"Go\" link Go}b",
       underlined("a") + bold("Go") + underlined("b"),
       underline_only,
       underline_only},
      {"@{\"Go\" link Go}b", "Go" + bold("b"), bold_only, bold_only, "Index"},
      {"@{\"a}b\" link x} c", bold("a}b") + " c"},
      {"@{\"\\b\" link x}", bold("\\b")},
      {"@{\"\" link x}y", "y"},
  };
  for (const auto& c : cases) check(c);
}

// Backslash escapes: the backslash is dropped and the next character is ordinary text.
TEST(RenderBodyLine, DropsBackslashEscapes) {
  const render_case cases[] = {
      {"\\@{b}", "@{b}"},
      {"\\@{b}", bold("@{b}"), bold_only, bold_only},
      {"a\\\\b", "a\\b"},
      {"\\x\\y", "xy"},
      {"ab\\", "ab"},
      {"\\", ""},
      {"\\\\", "\\"},
      {"@{b}\\@", bold("@"), none, bold_only},
  };
  for (const auto& c : cases) check(c);
}

// Commands that are not closed on their line. At the start of a line the whole line writes
// nothing (node-level commands such as '@toc Main'); elsewhere the "@" is ordinary text. Links
// end the walk when their label or their brace is missing. Nothing outside the line is read.
TEST(RenderBodyLine, HandlesCommandsThatAreNotClosed) {
  const render_case cases[] = {
      {"@toc Main", ""},
      {"@next Intro", "", bold_only, bold_only},
      {"@ENDNODE", ""},
      {"@{b", "", none, none},
      {"@", ""},
      {"@{", ""},
      {"@{}", ""},
      {"user@example.com", "user@example.com"},
      {"mail me: user@example.com",
       underlined("mail me: user@example.com"),
       underline_only,
       underline_only},
      {"abc@", "abc@"},
      {"abc@{", "abc@{"},
      {"abc@{b", "abc@{b"},
      {"a@{}b", "a@{}b"},
      {"see @{\"Intro link Intro", "see " + bold("Intro link Intro")},
      {"see @{\"", "see "},
      {"x @{\"Intro\" link Intro and more", "x " + bold("Intro")},
      {"x @{\"Intro\"", "x " + bold("Intro")},
      // Closed commands keep their rules, even when the brace belongs to a later command.
      {"x@{}y@{b}z", "xz", none, none},
      {"write user@example.com @{b}me@{ub}", "write userme", none, none},
      {"@toc Main @{b}x", "x", none, none},
  };
  for (const auto& c : cases) check(c);
}

// Lines with nothing visible still give one (empty) line; the longest line fits whole.
TEST(RenderBodyLine, GivesOneWholeLineForEveryBodyLine) {
  const render_case cases[] = {
      {"", ""},
      {"@{b}@{ub}", ""},
      {std::string(159, 'x'), bold(std::string(159, 'x')), bold_only, bold_only},
      {std::string(159, '@'), "", none, none},
      {"x" + std::string(158, '@'),
       underlined("x" + std::string(158, '@')),
       underline_only,
       underline_only},
      {"@{\"" + std::string(156, 'L'), bold(std::string(156, 'L'))},
      {test_support::repeated("\\@", 79) + "\\", bold(std::string(79, '@')), bold_only, bold_only},
  };
  for (const auto& c : cases) check(c);
}

struct block_render {
  std::string output;
  std::size_t consumed;
  std::size_t lines;
  emphasis flags;
};

/// Renders `input` with render_body_lines. The readable slack after it is full of LFs and stop
/// bytes, which must not count.
block_render render_block(const std::string& input,
                          std::size_t max_lines = 59,
                          emphasis flags = none,
                          document_style style = document_style::overstrike) {
  std::string in = with_slack(input);
  std::string out(3 * input.size() + line_copy_slack, '#');
  render_state state{style_for_node({style}, "Main"), flags};
  const rendered_lines done =
      render_body_lines(std::string_view(in).substr(0, input.size()), out.data(), max_lines, state);
  EXPECT_LE(done.consumed, input.size());
  return {out.substr(0, done.written), done.consumed, done.lines, state.flags};
}

// Which lines a block render takes: every whole body line, commands and escapes included, up
// to the first node line, line read in pieces (159 characters or more) or line without its LF,
// and at most as many as asked. The output is each line as rendered, LF as CR LF.
TEST(RenderBodyLines, TakesTheWholeBodyLinesBeforeWhatStopsThem) {
  const std::string long_line(158, 'q');
  const struct {
    std::string name;
    std::string input;
    std::size_t max_lines;
    std::size_t taken_lines;
    std::string output;
  } cases[] = {
      {"nothing", "", 59, 0, ""},
      {"no LF", "abc", 59, 0, ""},
      {"no line asked", "a\nb\n", 0, 0, ""},
      {"commands and escapes",
       "a \\@b\n@toc Main\nc@{b}d\n",
       59,
       3,
       "a @b\r\n\r\nc" + bold("d") + "\r\n"},
      {"before a node", "x\n@node y \"T\"\nz\n", 59, 1, "x\r\n"},
      {"before an end of node", "x\n\n@endnode\nz\n", 59, 2, "x\r\n\r\n"},
      {"before a node in capitals", "x\n@NODE y \"T\"\nz\n", 59, 1, "x\r\n"},
      {"before an end of node in any case", "x\n@EndNode\nz\n", 59, 1, "x\r\n"},
      {"node commands need their whole name", "@nodex\n@endnod\n", 59, 2, "\r\n\r\n"},
      {"a node line may go on after the name", "@node\n@endnodes\n", 59, 1, "\r\n"},
      {"at most as many as asked", "a\nb\nc\n", 2, 2, "a\r\nb\r\n"},
      {"the longest whole line", long_line + "\nz\n", 59, 2, long_line + "\r\nz\r\n"},
      {"a line read in pieces", "a\n" + long_line + "q\nz\n", 59, 1, "a\r\n"},
      {"a long line with a command", "a\n" + long_line + "@\n", 59, 1, "a\r\n"},
      {"a long line without LF", "a\n" + std::string(300, 'r'), 59, 1, "a\r\n"},
      {"DOS line ends", "a\r\n\r\n@{b}b\r\n", 59, 3, "a\r\n\r\n" + bold("b") + "\r\n"},
      {"a CR not before an LF", "a\r\nb\rc\nd\n", 59, 1, "a\r\n"},
      {"two CRs before an LF", "a\n\r\r\n", 59, 1, "a\r\n"},
      {"the longest whole line with CR LF", long_line + "\r\n", 59, 1, long_line + "\r\n"},
      {"a line read in pieces with CR LF", long_line + "q\r\n", 59, 0, ""},
      {"NUL and high bytes are text",
       std::string("a\0b\xff\x0c\n", 6),
       59,
       1,
       std::string("a\0b\xff\x0c\r\n", 7)},
  };
  for (const auto& c : cases) {
    const block_render result = render_block(c.input, c.max_lines);
    EXPECT_EQ(c.taken_lines, result.lines) << c.name;
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < c.taken_lines; ++i) consumed = c.input.find('\n', consumed) + 1;
    EXPECT_EQ(consumed, result.consumed) << c.name;
    EXPECT_TRUE(same_bytes(c.output, result.output)) << c.name;
  }
}

// Emphasis switched on one line writes the lines after it, also the ones without commands,
// and runs on past the block; plain mode writes every line bare.
TEST(RenderBodyLines, CarriesEmphasisFromLineToLine) {
  const std::string input = "@{b}\nplain\n@{ub}@{i}\nmore\n@{ui}\nend\n@{b}last\n";
  const block_render overstruck = render_block(input);
  EXPECT_TRUE(same_bytes("\r\n" + bold("plain") + "\r\n\r\n" + underlined("more") +
                             "\r\n\r\nend\r\n" + bold("last") + "\r\n",
                         overstruck.output));
  EXPECT_TRUE(overstruck.flags.bold_on);
  const block_render plain = render_block(input, 59, none, document_style::plain);
  EXPECT_TRUE(same_bytes("\r\nplain\r\n\r\nmore\r\n\r\nend\r\nlast\r\n", plain.output));
  const block_render underlined_before = render_block("text\n", 59, underline_only);
  EXPECT_TRUE(same_bytes(underlined("text") + "\r\n", underlined_before.output));
}

// The bytes are looked at 64 at a time: a command in one block belongs to the line that ends
// in a later one, and a line that starts in one block may hold its command in the next.
TEST(RenderBodyLines, FindsCommandsAcrossBlocks) {
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {std::string(60, 'x') + "@{b}yz\n", std::string(60, 'x') + bold("yz") + "\r\n"},
      {std::string(62, 'x') + "\na@{i}b\n",
       std::string(62, 'x') + "\r\na" + underlined("b") + "\r\n"},
      {std::string(63, 'x') + "\\\n", std::string(63, 'x') + "\r\n"},
      {std::string(63, 'x') + "\r\n", std::string(63, 'x') + "\r\n"},
      {std::string(64, 'x') + "\r\n", std::string(64, 'x') + "\r\n"},
      {std::string(100, 'x') + "\\" + std::string(40, 'y') + "\n",
       std::string(100, 'x') + std::string(40, 'y') + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_bytes(c.output, render_block(c.input).output))
        << test_support::escaped(c.input);
  }
}

// A block render stores nothing past the room it is given, 3 bytes per input byte and
// line_copy_slack, whatever the look and the length of the lines: overstrike and copies move
// 16 characters at a time, and the bytes just past the room are checked untouched.
TEST(RenderBodyLines, StoresNothingPastItsRoom) {
  for (const emphasis flags : {none, bold_only, underline_only}) {
    for (std::size_t length = 1; length < max_line_length; ++length) {
      for (const std::size_t lines : {std::size_t{1}, std::size_t{3}}) {
        std::string line;
        for (std::size_t c = 0; c < length; ++c) line += static_cast<char>('a' + (c * 7) % 26);
        const std::string input = test_support::repeated(line + "\n", lines);
        const std::string in = with_slack(input);
        const std::size_t room = 3 * input.size() + line_copy_slack;
        std::string out(room + 64, '#');
        render_state state{style_for_node({document_style::overstrike}, "Main"), flags};
        const rendered_lines done =
            render_body_lines(std::string_view(in).substr(0, input.size()), out.data(), 59, state);
        const std::string look = flags.bold_on        ? bold(line)
                                 : flags.underline_on ? underlined(line)
                                                      : line;
        EXPECT_EQ(lines, done.lines) << length;
        EXPECT_TRUE(
            same_bytes(test_support::repeated(look + "\r\n", lines), out.substr(0, done.written)))
            << length;
        EXPECT_EQ(std::string(64, '#'), out.substr(room))
            << length << " characters, " << lines << " lines, bold " << flags.bold_on;
      }
    }
  }
}

// Whatever the positions of line ends and commands in the blocks, each line comes out as
// render_body_line writes it alone.
TEST(RenderBodyLines, RendersEachLineAsAlone) {
  const std::string shapes[] = {"@{b}", "@{ub}", "\\\\", "@{\" L \" link x 0}", "@", "plain"};
  for (std::size_t offset = 0; offset < 64; ++offset) {
    std::string input = std::string(offset, 'o') + "\n";
    for (std::size_t i = 0; i < 40; ++i) {
      input += std::string(i * 5 % 37, static_cast<char>('a' + i % 26)) + shapes[i % 6] +
               std::string(i % 3, 'z') + "\n";
    }
    std::string expected;
    render_state state{style_for_node({document_style::overstrike}, "Main"), none};
    composed_line composed;
    const std::string padded = with_slack(input);
    std::size_t from = 0;
    for (std::size_t to; (to = input.find('\n', from)) != std::string::npos; from = to + 1) {
      expected += std::string(render_body_line(
                      std::string_view(padded).substr(from, to - from), state, composed)) +
                  "\r\n";
    }
    const block_render result = render_block(input, 1000);
    EXPECT_EQ(41u, result.lines) << "offset " << offset;
    EXPECT_TRUE(same_bytes(expected, result.output)) << "offset " << offset;
  }
}

/// A line rendered in the viewer's reading: what it writes, and the marks it makes, each as its
/// offset into the output and what it changes.
struct viewer_render {
  std::string output;
  std::vector<std::pair<std::size_t, layout_mark>> marks;
};

viewer_render render_as_viewer(const std::string& line,
                               render_state& state,
                               std::optional<char> registered_sign = std::nullopt) {
  state.style.markup = markup_rule::viewer_names;
  state.style.registered_sign = registered_sign;
  std::vector<layout_mark> marks;
  state.viewer.marks = &marks;
  const std::string padded = with_slack(line);
  std::string out(3 * (line.size() + 200) + line_copy_slack, '\0');
  char* const end =
      render_body_line_at(out.data(), std::string_view(padded).substr(0, line.size()), state);
  state.viewer.marks = nullptr;
  viewer_render result{out.substr(0, static_cast<std::size_t>(end - out.data())), {}};
  for (const layout_mark& mark : marks) {
    result.marks.emplace_back(static_cast<std::size_t>(mark.at - out.data()), mark);
  }
  return result;
}

struct viewer_case {
  std::string line;
  std::string expected;
  std::string title = "Main";
};

// The viewer's reading: only "@{" opens a command, each known by its whole name in any case;
// bold, italic and underline on and off apart; unknown names and commands left open as the
// viewer treats them; a label alone that names a style is that style.
TEST(RenderViewerLine, ReadsCommandsByTheirNames) {
  const viewer_case cases[] = {
      // "@" as text.
      {"Write to angel@saug.org now", "Write to angel@saug.org now"},
      {"a @ b @", "a @ b @"},
      {"@{b never closed", "@{b never closed"},
      {"@{\"label never closed", "@{\"label never closed"},
      {"\\@{b}x", "@{b}x"},
      {"a\\\\b", "a\\b"},
      // Styles by name.
      {"@{b}x@{ub}y", bold("x") + "y"},
      {"@{B}x@{UB}y", bold("x") + "y"},
      {"@{bg shine}x", "x"},
      {"@{bpen 2}x", "x"},
      {"@{body}x", "x"},
      {"@{u}x@{uu}y", underlined("x") + "y"},
      {"@{i}x@{ui}y", "xy"},
      {"@{b}@{u}x@{ub}y@{uu}z", bold("x") + underlined("y") + "z"},
      {"@{u}@{b}x@{ui}y", bold("x") + bold("y")},
      {"@{b}@{u}x@{plain}y", bold("x") + "y"},
      {"@{fg highlight}x", "x"},
      {"@{unknown words}x@{}y", "xy"},
      // Labels: bold, but in the index nodes; a label alone naming a style is that style.
      {"@{\"a}b\" link n}", bold("a}b")},
      {"@{\" \" link n}", bold(" ")},
      {"@{\"Go\" link n}", "Go", "Table of Contents"},
      {"@{\"b\"}x@{\"ub\"}y", bold("x") + "y"},
      {"@{\"U\"}x@{\"uu\"}y", underlined("x") + "y"},
      {"@{\"word\"}x", bold("word") + "x"},
      {"@{\"b\" link n}", bold("b")},
      // The viewer's name, in bold.
      {"@{amigaguide}", bold("AmigaGuide(R)")},
  };
  for (const viewer_case& c : cases) {
    render_state state{style_for_node({document_style::overstrike}, c.title), none};
    EXPECT_TRUE(same_bytes(c.expected, render_as_viewer(c.line, state).output))
        << test_support::escaped(c.line);
  }
  render_state state{style_for_node({document_style::overstrike}, "Main"), none};
  EXPECT_EQ(bold("AmigaGuide\xae"), render_as_viewer("@{AMIGAGUIDE}", state, '\xae').output);
}

// Styles run on from line to line as the flags say, each apart.
TEST(RenderViewerLine, KeepsEachStyleApart) {
  render_state state{style_for_node({document_style::overstrike}, "Main"), none};
  render_as_viewer("@{b}@{i}@{u}", state);
  EXPECT_TRUE(state.flags.bold_on && state.flags.underline_on && state.viewer.italic_on);
  render_as_viewer("@{ub}", state);
  EXPECT_TRUE(!state.flags.bold_on && state.flags.underline_on && state.viewer.italic_on);
  render_as_viewer("@{ui}", state);
  EXPECT_TRUE(!state.flags.bold_on && state.flags.underline_on && !state.viewer.italic_on);
  render_as_viewer("@{i}@{b}@{plain}", state);
  EXPECT_TRUE(!state.flags.bold_on && !state.flags.underline_on && !state.viewer.italic_on);
}

// The style of each character is marked where it changes: italic, pens by name and by number,
// and a button's label in the label's own style whatever stands around it.
TEST(RenderViewerLine, MarksWhereTheStyleChanges) {
  render_state state{style_for_node({document_style::overstrike}, "Main"), none};
  const viewer_render rendered = render_as_viewer(
      "a@{i}b@{fg shine}c@{bg fill}@{\"L\" link n}d@{apen 3}@{bpen 1}e@{fg nonsense}@{apen 7}f",
      state);
  EXPECT_EQ("abc" + bold("L") + "def", rendered.output);
  std::vector<std::pair<std::size_t, text_style>> styles;
  for (const auto& [at, mark] : rendered.marks) {
    EXPECT_EQ(layout_change::style, mark.change);
    styles.emplace_back(at, mark.style);
  }
  const text_style italic{false, true};
  const text_style shine{false, true, false, 2};
  const text_style on_fill{false, true, false, 2, 3};
  const text_style label{true};
  const text_style pens{false, true, false, 3, 1};
  EXPECT_EQ((std::vector<std::pair<std::size_t, text_style>>{{1, italic},
                                                             {2, shine},
                                                             {3, on_fill},
                                                             {3, label},
                                                             {6, on_fill},
                                                             {7, {false, true, false, 3, 3}},
                                                             {7, pens}}),
            styles);
}

// Layout commands are marks where they stand, with their numbers clamped; tabs go to the tab
// width or to the stops set, in the look in force.
TEST(RenderViewerLine, MarksLayoutAndSetsTabs) {
  render_state state{style_for_node({document_style::overstrike}, "Main"), none};
  const viewer_render rendered = render_as_viewer(
      "@{jcenter}ab@{lindent 4}@{pari -2}@{par}c@{line}@{jright}@{jleft}@{pard}@{lindent "
      "999999}",
      state);
  EXPECT_EQ("abc", rendered.output);
  std::vector<std::tuple<std::size_t, layout_change, int>> marks;
  for (const auto& [at, mark] : rendered.marks) marks.emplace_back(at, mark.change, mark.value);
  EXPECT_EQ((std::vector<std::tuple<std::size_t, layout_change, int>>{
                {0, layout_change::align_centre, 0},
                {0, layout_change::style, 0},  // the line's first mark of the style in force
                {2, layout_change::left_indent, 4},
                {2, layout_change::paragraph_indent, -2},
                {2, layout_change::paragraph_end, 0},
                {3, layout_change::line_break, 0},
                {3, layout_change::align_right, 0},
                {3, layout_change::align_left, 0},
                {3, layout_change::defaults, 0},
                {3, layout_change::left_indent, 99999}}),
            marks);

  const struct {
    std::string line;
    std::string expected;
  } tabs[] = {
      {"a@{tab}b\tc", "a\tb\tc"},
      {"@{settabs 4 12}a@{tab}b\tc\td", "a   b       c   d"},  // past 12: the next multiple of 8
      {"@{settabs 12 4 4 0 x}ab\tc", "ab  c"},
      {"@{settabs 3}@{cleartabs}a\tb", "a\tb"},
      {"@{b}@{settabs 2}\tx", bold("  x")},
  };
  for (const auto& c : tabs) {
    render_state tabbed{style_for_node({document_style::overstrike}, "Main"), none};
    EXPECT_EQ(c.expected, render_as_viewer(c.line, tabbed).output) << c.line;
  }
  render_state wide{style_for_node({document_style::overstrike}, "Main"), none};
  wide.viewer.tab_width = 3;
  EXPECT_EQ("a  bc d", render_as_viewer("a\tbc\td", wide).output);
}

}  // namespace
}  // namespace guideprint
