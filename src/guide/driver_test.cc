#include "guide/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "expected_bytes.h"

namespace guideprint {
namespace {

using test_support::bold;
using test_support::dos;
using test_support::node_heading;
using test_support::page_head;
using test_support::repeated;
using test_support::same_bytes;
using test_support::underlined;

constexpr document_style overstrike = document_style::overstrike;
constexpr document_style plain = document_style::plain;
constexpr document_style both_styles[] = {overstrike, plain};

converted_guide convert(std::string_view guide,
                        document_style style = overstrike,
                        conversion_path path = conversion_path::blocks,
                        std::size_t piece = 509) {
  return convert_guide_in_memory(guide, {style}, nullptr, {path, piece});
}

// The document of a guide with no title-page commands, from the LF-ended text of its pages:
// the empty title page, the pages, the final FF.
std::string document(std::string_view pages) {
  return dos("\f\n" + std::string(pages) + "\f");
}

constexpr std::string_view walk_through =
    "@database \"Demo\"\n"
    "@author \"A. Writer\"\n"
    "@node Main \"Contents\"\n"
    "Hello @{b}world@{ub}.\n"
    "@endnode\n";

// The five-line guide, line by line: title page, FF LF, page 1 with its heading, the body
// line, the final FF.
TEST(ConvertGuide, ConvertsTheSmallGuideOfTheWalkThrough) {
  const std::string title_page = std::string(10, '\n') + std::string(37, ' ') + "Demo\n" +
                                 std::string(5, '\n') + std::string(35, ' ') + "A. Writer\n" +
                                 std::string(10, '\n') + "\f\n";
  const std::string page_one =
      "\f\n" + std::string(62, ' ') + "Contents" + std::string(8, ' ') + "1\n\n\n";
  const std::string spaced = "C\bC  o\bo  n\bn  t\bt  e\be  n\bn  t\bt  s\bs  ";
  const std::string rule(79, '_');

  const converted_guide overstruck = convert(walk_through);
  EXPECT_EQ(exit_converted, overstruck.status);
  EXPECT_TRUE(same_bytes(dos(title_page + page_one + spaced + "\n" + rule + "\n\n" + "Hello " +
                             "w\bwo\bor\brl\bld\bd" + ".\n" + "\f"),
                         overstruck.document));

  const converted_guide bare = convert(walk_through, plain);
  EXPECT_EQ(exit_converted, bare.status);
  EXPECT_TRUE(same_bytes(
      dos(title_page + page_one + "C  o  n  t  e  n  t  s  \n" + rule + "\n\nHello world.\n\f"),
      bare.document));
}

// Guides without a node: nothing after the title page, not even a form feed.
TEST(ConvertGuide, ReportsAGuideWithoutNodes) {
  const struct {
    std::string guide;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"\n\n\n", ""},
      {"@database X\n@node\n@NODEX\n@nodes X\n @node X\n@\xce\xcf\xc4\xc5 X\n",
       std::string(10, '\n') + std::string(39, ' ') + "X\n" + std::string(5, '\n')},
      {"@author Y", std::string(39, ' ') + "Y\n" + std::string(10, '\n')},
  };
  for (const auto& c : cases) {
    const converted_guide result = convert(c.guide);
    EXPECT_EQ(exit_no_node, result.status) << test_support::escaped(c.guide);
    EXPECT_TRUE(same_bytes(dos(c.expected), result.document)) << test_support::escaped(c.guide);
  }
}

struct node_phase_case {
  std::string name;
  std::string guide;
  std::string pages;
};

/// The node phase's cases, their headings in the style asked for (the body lines hold no
/// emphasis, so they read the same in both).
std::vector<node_phase_case> node_phase_cases(document_style style) {
  const auto head = [style](std::string_view title, unsigned long long number) {
    return page_head(title, number) + node_heading(title, style == plain);
  };
  return {
      {"a node line that is the last line", "@node Main \"Main\"", head("Main", 1)},
      {"text outside nodes is dropped",
       "@node A \"A\"\none\n@endnode\nbetween\n@node B \"B\"\ntwo\n@endnode\nafter\n",
       head("A", 1) + "one\n" + head("B", 2) + "two\n"},
      {"a node line inside a node starts the next node",
       "@node A \"A\"\none\n@node B \"B\"\ntwo\n",
       head("A", 1) + "one\n" + head("B", 2) + "two\n"},
      {"@endnode outside a node changes nothing; anything may follow it",
       "@endnode\n@node A \"A\"\none\n@endnodes\ntwo\n@endnode\n",
       head("A", 1) + "one\n"},
      // Command words in any case (ASCII letters only); the node command keeps its space.
      {"@NODE ends the front matter, @ENDNODE closes a node, @Node inside a node opens the next",
       "front matter\n@NODE A \"A\"\none\n@ENDNODE\nbetween\n@Node B \"B\"\ntwo\n"
       "@nOdE C \"C\"\nthree\n@EndNode\nafter\n",
       head("A", 1) + "one\n" + head("B", 2) + "two\n" + head("C", 3) + "three\n"},
      {"other spellings are body lines",
       "@node A \"A\"\n@node\n@NODEX\n @node D \"D\"\n@\xce\xcf\xc4\xc5 E\n"
       "@\xc5\xce\xc4\xce\xcf\xc4\xc5\n@TOC Main\n@Endnod\n@ENDNODEs\nafter\n",
       head("A", 1) + "\n\n @node D \"D\"\n\n\n\n\n"},
      {"front-matter commands are ordinary in the node phase",
       "@node A \"A\"\n@database X\n@remark -*-\n@AUTHOR Y\n",
       head("A", 1) + "\n\n\n"},
      // Titles: a quoted name and the title quoted after it, or everything after the first
      // quote but the line's last character.
      {"a quoted name with a title",
       "@node \"intro\" \"Getting started\"\n",
       head("Getting started", 1)},
      {"a quoted name and its title, no space between", "@node \"a\"\"T\"\n", head("T", 1)},
      {"a quoted name with text after the title's closing quote",
       "@node \"a\" \"T\" xy\n",
       head("T\" x", 1)},
      {"a quoted name without a title",
       "@node \"intro\"\n@NODE \"intro\" \n",
       head("intro", 1) + head("intro\"", 2)},
      {"a quoted name never closed", "@node \"intro\n", head("intr", 1)},
      {"a quote not right after the command: the first quote's rule",
       "@node  \"intro\" \"Getting started\"\n@node x\"y\" \"z\"\n",
       head("intro\" \"Getting started", 1) + head("y\" \"z", 2)},
      {"no quote: an empty title", "@node intro\nx\n", head("", 1) + "x\n"},
      {"a quote that ends the line: an empty title", "@node intro \"\nx\n", head("", 1) + "x\n"},
      {"the last character goes whatever it is",
       "@node intro \"Getting started\" \n",
       head("Getting started\"", 1)},
      {"a title longer than 79 characters is kept whole",
       "@node n \"" + std::string(100, 'T') + "\"\n@node m \"" + std::string(100, 'U') + "\"\n",
       head(std::string(100, 'T'), 1) + head(std::string(100, 'U'), 2)},
      {"a 170-character body line gives two lines",
       "@node A \"A\"\n" + std::string(170, 'x') + "\n",
       head("A", 1) + std::string(159, 'x') + "\n" + std::string(11, 'x') + "\n"},
      {"a 159-character body line gives the line and an empty one",
       "@node A \"A\"\n" + std::string(159, 'x') + "\nz",
       head("A", 1) + std::string(159, 'x') + "\n\nz\n"},
      {"a final line without LF counts", "@node A \"A\"\nlast", head("A", 1) + "last\n"},
      {"CRs and 0x1A",
       "@node A \"A\"\r\nline\r\n\x1a"
       "after\n",
       head("A", 1) + "line\n"},
  };
}

// The node phase: which lines open and close nodes, which reach the page, and the titles; in
// both styles, on both paths.
TEST(ConvertGuide, RunsTheNodePhase) {
  for (const document_style style : both_styles) {
    for (const auto& c : node_phase_cases(style)) {
      for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
        const converted_guide result = convert(c.guide, style, path);
        EXPECT_EQ(exit_converted, result.status) << c.name;
        EXPECT_TRUE(same_bytes(document(c.pages), result.document))
            << c.name << (style == plain ? ", plain" : "")
            << (path == conversion_path::blocks ? "" : ", line by line");
      }
    }
  }
}

// The colour command looks three places past its "f", inside the line only: the byte after a
// piece of a long line, or after the last line of the input, is no "h" even when it is one.
TEST(ConvertGuide, LooksForTheHighlightInsideTheLineOnly) {
  const struct {
    std::string name;
    std::string guide;
    std::size_t piece;  // bytes per read of the input
    std::string pages;
  } cases[] = {
      {"a 159-character piece ending in '@{f}x', its line going on with 'h'",
       "@node A \"A\"\n" + std::string(154, 'x') + "@{f}xh\n",
       509,
       page_head("A", 1) + node_heading("A", false) + std::string(155, 'x') + "\nh\n"},
      // Read 8 bytes at a time, the input stream holds an 'h' of an earlier read right after
      // the last line.
      {"the last line, without LF, stale 'h' after it",
       "@node A \"A\"\nhhhhhhh\n@{f}x",
       8,
       page_head("A", 1) + node_heading("A", false) + "hhhhhhh\nx\n"},
      {"'h' three places on, inside the line, switches bold on",
       "@node A \"A\"\n@{f}xh\n@{f}x\n",
       509,
       page_head("A", 1) + node_heading("A", false) + bold("xh") + "\nx\n"},
  };
  for (const auto& c : cases) {
    for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
      EXPECT_TRUE(
          same_bytes(document(c.pages), convert(c.guide, overstrike, path, c.piece).document))
          << c.name << (path == conversion_path::blocks ? "" : ", line by line");
    }
  }
}

// The spaced title: two spaces after each letter below 27 characters, one up to 39, none from
// 40; bold in every node, the index nodes included.
TEST(ConvertGuide, SpacesTheTitleByItsLength) {
  const struct {
    std::size_t size;
    std::string gap;
  } cases[] = {{1, "  "}, {26, "  "}, {27, " "}, {39, " "}, {40, ""}, {79, ""}};
  for (const auto& c : cases) {
    const std::string title(c.size, 'T');
    const std::string guide = "@node x \"" + title + "\"\n";
    EXPECT_TRUE(same_bytes(document(page_head(title, 1) + repeated("T\bT" + c.gap, c.size) + "\n" +
                                    std::string(79, '_') + "\n\n"),
                           convert(guide).document))
        << c.size << " characters";
    EXPECT_TRUE(same_bytes(document(page_head(title, 1) + repeated("T" + c.gap, c.size) + "\n" +
                                    std::string(79, '_') + "\n\n"),
                           convert(guide, plain).document))
        << c.size << " characters, plain";
  }
  for (const std::string title : {"Table of Contents", "Index"}) {
    EXPECT_TRUE(same_bytes(document(page_head(title, 1) + node_heading(title, false) + "Go\n"),
                           convert("@node x \"" + title + "\"\n@{\"Go\" link Go}\n").document));
  }
}

std::string body_lines(std::size_t count, std::size_t first = 1) {
  std::string lines;
  for (std::size_t i = first; i < first + count; ++i) lines += "line " + std::to_string(i) + "\n";
  return lines;
}

// Page breaks: a node's first page holds 56 body lines, each continuation page 59; a node that
// fills its last page exactly leaves a page holding only the header.
TEST(ConvertGuide, BreaksNodesIntoPages) {
  const std::string heading = node_heading("N", false);
  const struct {
    std::size_t lines;
    std::string pages;
  } cases[] = {
      {55, page_head("N", 1) + heading + body_lines(55)},
      {56, page_head("N", 1) + heading + body_lines(56) + page_head("N", 2)},
      {57, page_head("N", 1) + heading + body_lines(56) + page_head("N", 2) + body_lines(1, 57)},
      {115,
       page_head("N", 1) + heading + body_lines(56) + page_head("N", 2) + body_lines(59, 57) +
           page_head("N", 3)},
      {116,
       page_head("N", 1) + heading + body_lines(56) + page_head("N", 2) + body_lines(59, 57) +
           page_head("N", 3) + body_lines(1, 116)},
  };
  for (const auto& c : cases) {
    const std::string guide = "@node n \"N\"\n" + body_lines(c.lines) + "@endnode\n";
    EXPECT_TRUE(same_bytes(document(c.pages), convert(guide).document)) << c.lines << " lines";
  }

  // The next node opens the page after the header-only page; numbers run on.
  const std::string guide = "@node n \"N\"\n" + body_lines(56) + "@endnode\n@node m \"M\"\nx\n";
  EXPECT_TRUE(same_bytes(document(page_head("N", 1) + heading + body_lines(56) + page_head("N", 2) +
                                  page_head("M", 3) + node_heading("M", false) + "x\n"),
                         convert(guide).document));
}

/// The pages of node `title` starting on page 1 with the body lines `lines` (LF line ends):
/// the heading and 56 lines on the first page, 59 on each one after it.
std::string node_pages(std::string_view title, const std::vector<std::string>& lines) {
  std::string pages = page_head(title, 1) + node_heading(title, false);
  int line_on_page = 4;
  unsigned long long page = 2;
  for (const std::string& line : lines) {
    pages += line + "\n";
    if (++line_on_page == 60) {
      pages += page_head(title, page++);
      line_on_page = 1;
    }
  }
  return pages;
}

// A CR anywhere in a line, before its LF or not, doubled or alone, is dropped; the vector code
// looks at 64 bytes at a time, so a CR is tried at every position of a line that crosses two
// such blocks, and CR LF line ends after lines of every length up to 130, on both paths and read
// in pieces of two sizes.
TEST(ConvertGuide, DropsCarriageReturnsAtEveryPosition) {
  std::string guide = "@node n \"N\"\r\n";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= 130; ++at) {
    std::string line;
    for (std::size_t i = 0; i < 130; ++i) line += static_cast<char>('a' + (i + at) % 26);
    lines.push_back(line);
    guide += line.substr(0, at) + "\r" + line.substr(at) + (at % 2 == 0 ? "\r\n" : "\n");
    // and a line of `at` characters whose only CR is that of its CR LF
    lines.push_back(line.substr(0, at));
    guide += line.substr(0, at) + "\r\n";
  }
  for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
    for (const std::size_t piece : {std::size_t{509}, std::size_t{64}}) {
      EXPECT_TRUE(same_bytes(document(node_pages("N", lines)),
                             convert(guide, overstrike, path, piece).document))
          << (path == conversion_path::blocks ? "blocks" : "line by line") << ", pieces of "
          << piece;
    }
  }
}

// Output blocks filled to their end with bold and underlined text, long lines of every length
// up to 158 characters so that the last line of a block ends at every place and the room left
// after it is small: the block render, which overstrikes 16 characters at a time, writes what
// the line-by-line path writes and nothing past the block.
TEST(ConvertGuide, FillsOutputBlocksWithOverstruckText) {
  for (const std::string_view emphasis : {"@{b}", "@{i}"}) {
    std::string guide = "@node n \"N\"\n" + std::string(emphasis) + "\n";
    std::vector<std::string> lines = {""};
    std::size_t bytes = 0;
    for (std::size_t i = 0; bytes < 16 * dos_output::block_size; ++i) {
      std::string line;
      for (std::size_t c = 0; c < 158 - i % 59; ++c) line += static_cast<char>('a' + (c + i) % 26);
      guide += line + "\n";
      lines.push_back(emphasis == "@{b}" ? bold(line) : underlined(line));
      bytes += 3 * line.size() + 2;
    }
    for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
      EXPECT_TRUE(same_bytes(document(node_pages("N", lines)),
                             convert(guide, overstrike, path, SIZE_MAX).document))
          << emphasis << (path == conversion_path::blocks ? "" : ", line by line");
    }
  }
}

// Emphasis runs on across lines and nodes; headings and running headers ignore it.
TEST(ConvertGuide, CarriesEmphasisAcrossNodes) {
  const std::string guide =
      "@node a \"A\"\nx @{b}bold\nstill\n@endnode\n@node b \"B\"\nmore@{ub} done\n";
  EXPECT_TRUE(same_bytes(document(page_head("A", 1) + node_heading("A", false) + "x " +
                                  bold("bold") + "\n" + bold("still") + "\n" + page_head("B", 2) +
                                  node_heading("B", false) + bold("more") + " done\n"),
                         convert(guide).document));
}

/// Records what a conversion tells its observer, one line per event.
class event_recorder final : public conversion_observer {
 public:
  void front_matter(line_command command, guide_text name) override {
    events.push_back((command == line_command::database ? "database '" : "author '") +
                     std::string(name.bytes) + "'");
    texts.push_back(where(name));
  }
  void node_started(guide_text name, guide_text title, std::uint64_t page) override {
    events.push_back("node '" + std::string(name.bytes) + "' '" + std::string(title.bytes) +
                     "' on page " + std::to_string(page));
    texts.push_back(where(name));
    texts.push_back(where(title));
  }
  /// Text read from the guide, and where the conversion says it stands there.
  static std::string where(guide_text text) {
    return "'" + std::string(text.bytes) + "' at " + std::to_string(text.offset);
  }
  void link_placed(const placed_link& link) override {
    events.push_back("link [" + std::to_string(link.begin) + ", " + std::to_string(link.end) +
                     ") to '" + std::string(link.target) + "'" +
                     (link.part == label_part::continued ? " (continued)" : ""));
  }
  void page_started(std::uint64_t number, std::uint64_t offset) override {
    events.push_back("page " + std::to_string(number) + " at " + std::to_string(offset));
  }
  void style_placed(std::uint64_t begin, std::uint64_t end, const text_style& style) override {
    events.push_back("style [" + std::to_string(begin) + ", " + std::to_string(end) + ")" +
                     (style.bold ? " bold" : "") + (style.italic ? " italic" : "") +
                     (style.underline ? " underline" : "") + " pens " +
                     std::to_string(style.foreground) + "/" + std::to_string(style.background));
  }
  void macro_refused(guide_text name) override {
    events.push_back("macro '" + std::string(name.bytes) + "' refused at " +
                     std::to_string(name.offset));
  }
  std::vector<std::string> events;
  std::vector<std::string> texts;  // each name and title with its offset in the guide
};

/// The document and the events a test expects, built piece by piece so that every offset is
/// where the bytes before it end.
struct expected_conversion {
  explicit expected_conversion(document_style document_style) : style(document_style) {}

  /// Text of the document, LF line ends (written as CR LF).
  expected_conversion& text(std::string_view lf_text) {
    document += dos(lf_text);
    return *this;
  }
  expected_conversion& front_matter(std::string_view event, std::string_view lf_text) {
    events.emplace_back(event);
    return text(lf_text);
  }
  /// A page's head; its form feed is where it starts.
  expected_conversion& page(std::string_view title, unsigned long long number) {
    events.push_back("page " + std::to_string(number) + " at " + std::to_string(document.size()));
    return text(page_head(title, number));
  }
  /// A node's first page and heading.
  expected_conversion& node(std::string_view name,
                            std::string_view title,
                            unsigned long long number) {
    events.push_back("node '" + std::string(name) + "' '" + std::string(title) + "' on page " +
                     std::to_string(number));
    page(title, number);
    return text(node_heading(title, style == plain));
  }
  /// A link label, its bytes as written, and the event that reports them.
  expected_conversion& link(std::string_view label_bytes, std::string_view target) {
    const std::size_t begin = document.size();
    text(label_bytes);
    events.push_back("link [" + std::to_string(begin) + ", " + std::to_string(document.size()) +
                     ") to '" + std::string(target) + "'");
    return *this;
  }
  /// Marks the last link event as a row that its label goes on to.
  expected_conversion& continued() {
    events.back() += " (continued)";
    return *this;
  }
  /// Bold in overstrike mode, bare in plain mode: how labels look outside the index nodes.
  std::string label(std::string_view text) const {
    return style == plain ? std::string(text) : bold(text);
  }

  document_style style;
  std::string document;
  std::vector<std::string> events;
};

// What the observer is told: front matter, nodes, pages and links, each link as the bytes its
// label has in the document, however the line around it backspaces, tabs, breaks the sheet or
// is cut into pieces; in both styles.
TEST(ConvertGuide, TellsTheObserverWhereEachLabelStands) {
  const std::string long_text(150, 'x');
  const struct {
    std::string name;
    std::string guide;
    std::function<void(expected_conversion&)> expect;
  } cases[] = {
      {"front matter, a node, a link",
       "@database \"D\"\n@author A\n@node Main \"M\"\nGo @{\"there\" LINK Main 3} now\n",
       [](expected_conversion& e) {
         e.front_matter("database 'D'",
                        std::string(10, '\n') + std::string(39, ' ') + "D\n" + std::string(5, '\n'))
             .front_matter("author 'A'", std::string(39, ' ') + "A\n" + std::string(10, '\n'))
             .text("\f\n")
             .node("Main", "M", 1)
             .text("Go ")
             .link(e.label("there"), "Main")
             .text(" now\n");
       }},
      {"a backspace before the label",
       "@node n\n\b@{\"ab\" link n}\na\b\b\bb@{\"abcd\" link n}\n",
       [](expected_conversion& e) {
         e.text("\f\n")
             .node("n", "", 1)
             .text("\b")
             .link(e.label("ab"), "n")
             .text("\na\b\b\bb")
             .link(e.label("abcd"), "n")
             .text("\n");
       }},
      {"a form feed earlier in the line",
       "@node a \"A\"\nxx\fyy @{\"Go\" link b}\n@node b \"B\"\nhere\n",
       [](expected_conversion& e) {
         e.text("\f\n")
             .node("a", "A", 1)
             .text("xx\fyy ")
             .link(e.label("Go"), "b")
             .text("\n")
             .node("b", "B", 2)
             .text("here\n");
       }},
      {"tabs before and inside the label, emphasis before it",
       "@node a \"A\"\n\t@{\"a\tb\" link \"Two words\"}@{i}\tx@{\"L\" alink a}y\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("a", "A", 1).text("\t").link(e.label("a\tb"), "Two words");
         e.text(e.style == plain ? "\tx" : underlined("\tx"))
             .link(e.label("L"), "a")
             .text(e.style == plain ? "y\n" : underlined("y") + "\n");
       }},
      // The first piece of the long line ends in the middle of the link's target: it prints
      // its label but tells no link, and the rest of the line is text.
      {"a link cut by the 159-character piece",
       "@node a \"A\"\n" + long_text + "@{\"lbl\" link target}\n" + std::string(144, 'y') +
           "@{\"ok\" link a}\n",
       [&long_text](expected_conversion& e) {
         e.text("\f\n").node("a", "A", 1).text(long_text + e.label("lbl") + "\nink target}\n");
         e.text(std::string(144, 'y')).link(e.label("ok"), "a").text("\n");
       }},
      {"labels bare in an index node, empty labels, links of other kinds",
       "@node i \"Index\"\n@{\"A\" link a}@{\"\" link a}@{\"c\" system ls}\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("i", "Index", 1).link("A", "a").link("", "a").link("c", "");
         e.text("\n");
       }},
      {"a continuation page",
       "@node n \"N\"\n" + repeated("line\n", 57) + "@{\"x\" link n}\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("n", "N", 1).text(repeated("line\n", 56)).page("N", 2);
         e.text("line\n").link(e.label("x"), "n").text("\n");
       }},
  };
  for (const document_style style : both_styles) {
    for (const auto& c : cases) {
      expected_conversion expected(style);
      c.expect(expected);
      expected.text("\f");
      for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
        event_recorder recorder;
        const converted_guide result =
            convert_guide_in_memory(c.guide, {style}, &recorder, {path, 37});
        const std::string which = c.name + (style == plain ? ", plain" : "");
        EXPECT_EQ(exit_converted, result.status) << which;
        EXPECT_TRUE(same_bytes(expected.document, result.document)) << which;
        EXPECT_EQ(expected.events, recorder.events) << which;
      }
    }
  }
}

// Where the names and titles the observer is told stand in the guide: the offsets of their
// bytes, after lines of every kind, pieces of long lines and reads that end anywhere.
TEST(ConvertGuide, TellsWhereNamesAndTitlesStandInTheGuide) {
  const std::string long_line(159, 'x');  // the node line after it is the line's next piece
  const std::string guide = "@database \"Data\"\n@author Me\n@remark x\n@node one \"First\"\n" +
                            long_line + "@node two \"Second\"\nbody\n" + std::string(159, 'y') +
                            "@node \"three\" \"Third\"\n@node four\n@node  \"\"\n";
  // Each text where it is found in the guide, from just after the text before it.
  std::vector<std::string> expected;
  std::size_t from = 0;
  for (const std::string_view text :
       {"Data", "Me", "one", "First", "two", "Second", "three", "Third", "four"}) {
    from = guide.find(text, from);
    expected.push_back("'" + std::string(text) + "' at " + std::to_string(from));
    from += text.size();
  }
  expected.push_back("'' at 0");  // "four" has no title,
  expected.push_back("'' at 0");  // and the last node no name
  expected.push_back("'' at 0");  // nor title
  for (const std::size_t piece : {std::size_t{1}, std::size_t{37}, SIZE_MAX}) {
    event_recorder recorder;
    EXPECT_EQ(
        exit_converted,
        convert_guide_in_memory(guide, {overstrike}, &recorder, {conversion_path::blocks, piece})
            .status);
    EXPECT_EQ(expected, recorder.texts) << "reads of " << piece << " bytes";
  }
}

/// `count` words of nine letters, a space between each: eight of them fill the 79 columns of
/// wrapped text exactly, sixteen the 159 of text as written.
std::string words(std::size_t count, char letter = 'w') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + std::string(9, letter);
  return text;
}

converted_guide convert_for_reading(std::string_view guide,
                                    document_style style = overstrike,
                                    conversion_observer* observer = nullptr,
                                    std::size_t piece = 509) {
  return convert_guide_in_memory(
      guide, {style, line_rule::reading_layout}, observer, {conversion_path::line_by_line, piece});
}

// The reading layout: lines read whole, never in pieces; text that does not wrap kept whole up
// to 159 columns and folded at its last blank past them; @wordwrap and @smartwrap, for the
// guide or for a node, wrapping to 84 columns; emphasis and commands whole across the folds.
TEST(ConvertGuide, WrapsTheReadingLayoutAsTheGuideAsks) {
  const std::string head = page_head("A", 1) + node_heading("A", false);
  const std::string long_word(100, 'L');
  const struct {
    std::string name;
    std::string guide;
    std::string pages;
  } cases[] = {
      // Text as written.
      {"a line of 159 characters is one row",
       "@node a \"A\"\n" + words(16) + "\nz\n",
       head + words(16) + "\nz\n"},
      {"a wider line folds at its last blank within 159",
       "@node a \"A\"\n" + words(17) + "\n",
       head + words(16) + "\n" + words(1) + "\n"},
      {"a wider line without a blank folds at 159",
       "@node a \"A\"\n" + std::string(170, 'x') + "\n",
       head + std::string(159, 'x') + "\n" + std::string(11, 'x') + "\n"},
      {"a command is never cut: a line of 190 bytes that prints 150 columns",
       "@node a \"A\"\n" + std::string(140, 'x') + " @{\"label\" link a} @{b}ok@{ub}" +
           std::string(10, ' ') + "\n",
       head + std::string(140, 'x') + " " + bold("label") + " " + bold("ok") +
           std::string(10, ' ') + "\n"},
      {"a node line read whole gives no line of its rest",
       "@node a \"" + std::string(150, 'T') + "\" " + std::string(30, 'x') + "\nbody\n",
       page_head(std::string(150, 'T') + "\" " + std::string(7, 'x'), 1) +
           node_heading(std::string(150, 'T') + "\" " + std::string(7, 'x'), false) + "body\n"},
      // @wordwrap: each line a paragraph.
      {"@wordwrap for the whole guide",
       "@wordwrap\n@node a \"A\"\n" + words(9) + "\n" + words(2) + "\n",
       head + words(8) + "\n" + words(1) + "\n" + words(2) + "\n"},
      {"a command word in any case, the later one winning",
       "@SMARTWRAP\n@WordWrap\n@node a \"A\"\n" + words(5) + "\n" + words(5) + "\n",
       head + words(5) + "\n" + words(5) + "\n"},
      {"@wordwrap for one node; the next node as written",
       "@node a \"A\"\n@wordwrap\n" + words(9) + "\n@node b \"B\"\n" + words(9) + "\n",
       head + "\n" + words(8) + "\n" + words(1) + "\n" + page_head("B", 2) +
           node_heading("B", false) + words(9) + "\n"},
      {"a word longer than 84 columns is cut at 84",
       "@wordwrap\n@node a \"A\"\nab " + long_word + " cd\n",
       head + "ab\n" + std::string(84, 'L') + "\n" + std::string(16, 'L') + " cd\n"},
      {"a line of 84 columns is one row",
       "@wordwrap\n@node a \"A\"\n" + words(8) + " wxyz\n",
       head + words(8) + " wxyz\n"},
      {"a line of 85 columns folds before its last word",
       "@wordwrap\n@node a \"A\"\n" + words(8) + " vwxyz\n",
       head + words(8) + "\nvwxyz\n"},
      {"leading blanks stay on the first row only",
       "@wordwrap\n@node a \"A\"\n    " + words(9) + "\n",
       head + "    " + words(8) + "\n" + words(1) + "\n"},
      {"a tab counts to the next multiple of 8",
       "@wordwrap\n@node a \"A\"\n\t" + words(7) + " " + std::string(8, 'z') + "\n",
       head + "\t" + words(7) + "\n" + std::string(8, 'z') + "\n"},
      {"emphasis carries across the fold",
       "@wordwrap\n@node a \"A\"\n@{b}" + words(9) + "@{ub} after\n",
       head + bold(words(8)) + "\n" + bold(words(1)) + " after\n"},
      {"a label folded across two rows",
       "@wordwrap\n@node a \"A\"\n" + words(7) + " xxxxxxxxx @{\"one two\" link a}\n",
       head + words(7) + " xxxxxxxxx " + bold("one") + "\n" + bold("two") + "\n"},
      // @smartwrap: paragraphs of lines between blank lines, joined with a space.
      {"@smartwrap joins the lines of a paragraph",
       "@smartwrap\n@node a \"A\"\n" + words(3) + "\n" + words(3) + "\n" + words(3) + "\n\n" +
           words(1) + "\n",
       head + words(8) + "\n" + words(1) + "\n\n" + words(1) + "\n"},
      {"a blank line of spaces separates paragraphs too, and prints as it is",
       "@smartwrap\n@node a \"A\"\none\n  \t\ntwo\nthree\n",
       head + "one\n  \t\ntwo three\n"},
      {"a node's command line stands alone, printing nothing",
       "@node a \"A\"\n@smartwrap\n@toc main\none\ntwo\n@next b\nthree\n",
       head + "\n\none two\n\nthree\n"},
      {"a link written across two lines of a paragraph, one opening a line",
       "@smartwrap\n@node a \"A\"\nsee @{\"the\nlabel\" link a} here\n@{\"x\" link a} too\n",
       head + "see " + bold("the label") + " here " + bold("x") + " too\n"},
      {"a line opening with a link whose brace is missing joins the paragraph",
       "@smartwrap\n@node a \"A\"\nbefore\n@{\"x\" link a\n\nafter\n",
       head + "before " + bold("x") + "\n\nafter\n"},
      {"a command left open at the end of a paragraph prints as text",
       "@smartwrap\n@node a \"A\"\nx @{b\nmore\n\n@{ never closed\ny\n",
       head + "x @{b more\n\n\ny\n"},
      {"the paragraph at the end of a node, of the guide, and before the next node",
       "@smartwrap\n@node a \"A\"\none\ntwo\n@endnode\n@node b \"B\"\nthree\n@node c \"C\"\nfour",
       head + "one two\n" + page_head("B", 2) + node_heading("B", false) + "three\n" +
           page_head("C", 3) + node_heading("C", false) + "four\n"},
      {"@smartwrap in a node after @wordwrap: the line before it stays a paragraph of its own",
       "@node a \"A\"\n@wordwrap\none\n@smartwrap\ntwo\nthree\n",
       head + "\none\n\ntwo three\n"},
      // The title page: a line wider than the page folded, each row centred.
      {"a long remark on the title page",
       "@remark -*-\n@remark " + words(9) + "\n@remark -*-\n@node a \"A\"\n",
       std::string("\f\n").substr(2) + head},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{509}, std::size_t{7}}) {
      const converted_guide result = convert_for_reading(c.guide, overstrike, nullptr, piece);
      EXPECT_EQ(exit_converted, result.status) << c.name;
      std::string expected = document(c.pages);
      if (c.name == "a long remark on the title page") {
        expected = dos(std::string(39 - 79 / 2, ' ') + words(8) + "\n" + std::string(35, ' ') +
                       words(1) + "\n") +
                   expected;
      }
      EXPECT_TRUE(same_bytes(expected, result.document)) << c.name << ", reads of " << piece;
    }
  }
}

// The no-break space of the guide's set folds a title page's line as a space does, and text
// as written keeps it whole up to 159 columns.
TEST(ConvertGuide, FoldsAtTheNoBreakSpaceOfTheGuide) {
  std::string joined = words(9);
  std::replace(joined.begin(), joined.end(), ' ', '\xA0');
  const std::string guide =
      "@remark -*-\n@remark " + joined + "\n@remark -*-\n@node a \"A\"\n" + joined + "\n";
  const converted_guide result =
      convert_guide_in_memory(guide, {overstrike, line_rule::reading_layout, '\xA0'}, nullptr, {});
  EXPECT_TRUE(same_bytes(
      dos(joined.substr(0, 79) + "\n" + std::string(35, ' ') + joined.substr(80) + "\n") +
          document(page_head("A", 1) + node_heading("A", false) + joined + "\n"),
      result.document));
}

// Folded rows are paged as any lines are: a paragraph that crosses a page goes on below the
// next page's header, and the filter's rule still holds where the PDF asks for the printer's
// pieces.
TEST(ConvertGuide, PagesFoldedRowsAsLines) {
  const std::string guide = "@wordwrap\n@node n \"N\"\n" + body_lines(55) + words(17) + "\n";
  const std::string first_page = page_head("N", 1) + node_heading("N", false) + body_lines(55);
  EXPECT_TRUE(same_bytes(document(first_page + words(8) + "\n" + page_head("N", 2) + words(8) +
                                  "\n" + words(1) + "\n"),
                         convert_for_reading(guide).document));
  EXPECT_TRUE(same_bytes(
      document(first_page + words(16) + "\n" + page_head("N", 2) + " " + words(1) + "\n"),
      convert_guide_in_memory(guide, {overstrike, line_rule::printer_pieces}).document));
}

// Where the observer is told the labels stand in the reading layout: a label folded across
// rows is told once a row, its first part first, and a row after a page break is told on the
// new page.
TEST(ConvertGuide, TellsTheObserverOfEachRowOfAFoldedLabel) {
  const struct {
    std::string name;
    std::string guide;
    std::function<void(expected_conversion&)> expect;
  } cases[] = {
      {"a label folded across two rows",
       "@wordwrap\n@node a \"A\"\n" + words(7) + " xxxxxxxxx @{\"one two\" link a} x\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("a", "A", 1).text(words(7) + " xxxxxxxxx ").link(e.label("one"), "a");
         e.text("\n").link(e.label("two"), "a").continued().text(" x\n");
       }},
      {"a label folded across a page break",
       "@wordwrap\n@node a \"A\"\n" + body_lines(55) + words(7) +
           " xxxxxxxxx @{\"one two\" link a}\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("a", "A", 1).text(body_lines(55) + words(7) + " xxxxxxxxx ");
         e.link(e.label("one"), "a").text("\n").page("A", 2);
         e.link(e.label("two"), "a").continued().text("\n");
       }},
      {"a label whose blank the fold drops, and labels before and after it, one empty",
       "@wordwrap\n@node a \"A\"\n@{\"x\" link a} " + words(7) + " xxxxxxxxxxxx@{\" \" link a}" +
           "@{\"b\" link b}@{\"\" link c}\n",
       [](expected_conversion& e) {
         e.text("\f\n").node("a", "A", 1).link(e.label("x"), "a");
         e.text(" " + words(7) + " xxxxxxxxxxxx\n");
         e.link(e.label("b"), "b").link("", "c").text("\n");
       }},
  };
  for (const document_style style : both_styles) {
    for (const auto& c : cases) {
      expected_conversion expected(style);
      c.expect(expected);
      expected.text("\f");
      event_recorder recorder;
      const converted_guide result = convert_for_reading(c.guide, style, &recorder, 37);
      const std::string which = c.name + (style == plain ? ", plain" : "");
      EXPECT_TRUE(same_bytes(expected.document, result.document)) << which;
      EXPECT_EQ(expected.events, recorder.events) << which;
    }
  }
}

// Where names and titles stand in the guide when a line is read whole from its pieces.
TEST(ConvertGuide, TellsWhereNamesStandInLinesReadWhole) {
  const std::string guide = "@database \"" + std::string(200, 'D') + "\"\n@node one \"" +
                            std::string(170, 'T') + "\"\n" + std::string(300, 'x') +
                            "\n@node two \"Second\"\n";
  event_recorder recorder;
  convert_for_reading(guide, overstrike, &recorder, 37);
  const std::vector<std::string> expected = {
      "'" + std::string(200, 'D') + "' at 11",
      "'one' at " + std::to_string(guide.find("one")),
      "'" + std::string(170, 'T') + "' at " + std::to_string(guide.find('T')),
      "'two' at " + std::to_string(guide.find("two")),
      "'Second' at " + std::to_string(guide.find("Second"))};
  EXPECT_EQ(expected, recorder.texts);
}

// The reading layout reads lines whole whichever path is asked for, with no one to tell;
// a text's lines stay whole up to 159 columns, as a guide's that do not wrap.
TEST(ConvertGuide, ReadsWholeLinesOnEveryPath) {
  const std::string guide = "@wordwrap\n@node a \"A\"\n" + words(9) + "\n";
  const converted_guide by_lines = convert_for_reading(guide);
  for (const conversion_path path : {conversion_path::blocks, conversion_path::line_by_line}) {
    const converted_guide result =
        convert_guide_in_memory(guide, {overstrike, line_rule::reading_layout}, nullptr, {path});
    EXPECT_TRUE(same_bytes(by_lines.document, result.document)) << static_cast<int>(path);
  }
  const std::string text = words(16) + "\n";
  const converted_guide printed =
      convert_text_in_memory(text, "t.txt", {overstrike, line_rule::reading_layout});
  EXPECT_NE(std::string::npos, printed.document.find(words(16) + "\r\n"))
      << "159 columns on one row";
}

/// `guide` converted in the reading layout with its markup read as the viewer reads it.
converted_guide convert_for_viewer(std::string_view guide,
                                   conversion_observer* observer = nullptr,
                                   std::size_t piece = 509) {
  render_style style{overstrike, line_rule::reading_layout};
  style.markup = markup_rule::viewer_names;
  return convert_guide_in_memory(guide, style, observer, {conversion_path::line_by_line, piece});
}

// The viewer's reading of a node's lines: commands by their whole name in any case, "@" that
// opens no closed "@{" as text, node command lines printing nothing, macros expanded, styles
// and tabs as each node starts them, and the layout commands aligning, indenting and breaking
// the rows, wrapped or not.
TEST(ConvertGuide, ReadsTheMarkupAsTheViewerDoes) {
  const auto heading = [](std::string_view title, unsigned long long page = 1) {
    return page_head(title, page) + node_heading(title, false);
  };
  const std::string head = heading("A");
  const struct {
    std::string name;
    std::string guide;
    std::string pages;
  } cases[] = {
      // Lines that print nothing, and lines that are text.
      {"node command lines print no row",
       "@node a \"A\"\n@toc main\n@NEXT b\n@prev c\n@index i\n@help h\n@keywords k\n@font x 8\n"
       "@onopen x\n@onclose y\n@rem r\n@remark r\n@wordwrap\n@smartwrap\n@tab 4\n@macro m \"\"\n"
       "one\n",
       head + "one\n"},
      {"any other line opening with @ is text, and so is an @{ never closed",
       "@node a \"A\"\n@ not a command\n@unknown thing\n@{b\nWrite to angel@saug.org @{ui}x\n",
       head + "@ not a command\n@unknown thing\n@{b\nWrite to angel@saug.org x\n"},
      {"escapes as written",
       "@node a \"A\"\n\\@{b} and \\\\ and a\\\n",
       head + "@{b} and \\ and a\n"},
      // Styles by their whole names.
      {"names that share a first letter do not turn bold on",
       "@node a \"A\"\n@{bg shine}x@{bpen 2}y@{body}z@{BOLD}@{balloon}\n",
       head + "xyz\n"},
      {"bold and underline apart, in any case; plain ends both; unknown names print nothing",
       "@node a \"A\"\n@{u}u@{ub}u@{uu} @{B}b@{ui}b@{UB} @{b}@{u}x@{plain}y@{what 1 2}\n",
       head + underlined("uu") + " " + bold("bb") + " " + bold("x") + "y\n"},
      {"ending underline or italic leaves bold on, and ending bold leaves underline",
       "@node a \"A\"\n@{b}@{u}x@{uu}y@{i}z@{ui}w@{ub}v@{u}@{b}@{ub}u\n",
       head + bold("xyzw") + "v" + underlined("u") + "\n"},
      {"the viewer's own name, bold",
       "@node a \"A\"\nby @{AmigaGuide}.\n",
       head + "by " + bold("AmigaGuide(R)") + ".\n"},
      {"a converter's label-only tags act as styles; another label prints",
       "@node a \"A\"\n@{\"b\"}W@{\"ub\"}elcome @{\"UB\"}@{\"note\"}\n",
       head + bold("W") + "elcome " + bold("note") + "\n"},
      {"a label may hold a brace",
       "@node a \"A\"\n@{\"a}b\" link a} c\n",
       head + bold("a}b") + " c\n"},
      {"styles start again in each node",
       "@node a \"A\"\n@{b}@{u}x\n@node b \"B\"\ny\n",
       head + bold("x") + "\n" + heading("B", 2) + "y\n"},
      // Titles.
      {"@title names a node whose line gives none, and the name is the last resort",
       "@node a\n@title \"Named\"\ntext\n@node b\ntext\n",
       heading("Named") + "text\n" + heading("b", 2) + "text\n"},
      {"the node line's title wins, and a @title after text comes too late",
       "@node a \"A\"\n@title \"Not\"\nx\n@node b\ny\n@title \"Late\"\n",
       head + "x\n" + heading("b", 2) + "y\n"},
      {"a node with no line of text still has its heading",
       "@node a\n@title \"Only\"\n@node b \"B\"\n",
       heading("Only") + heading("B", 2)},
      // Macros.
      {"macros of the guide and of the node, the node's for that node only",
       "@macro head \"@{b}$1@{ub}\"\n@macro own \"guide's\"\n@node a \"A\"\n@macro own \"mine\"\n"
       "@{head \"Two words\"} @{own}\n@node b \"B\"\n@{own}\n",
       head + bold("Two words") + " mine\n" + heading("B", 2) + "guide's\n"},
      {"a macro that uses itself prints its line unexpanded",
       "@macro x \"@{x}@{x}\"\n@node a \"A\"\nbefore @{x} after\n",
       head + "before  after\n"},
      // Tabs.
      {"the guide's tab width, a node's own, and stops",
       "@tab 4\n@node a \"A\"\na\tb@{tab}c\n@node b \"B\"\n@tab 2\na\tb\n@{settabs 5}a\tb\n"
       "@node c \"C\"\na\tb\n",
       head + "a   b   c\n" + heading("B", 2) + "a b\na    b\n" + heading("C", 3) + "a   b\n"},
      // Alignment.
      {"centred and right-aligned rows in text as written, within the 79 columns",
       "@node a \"A\"\n@{jcenter}abcd\n@{jright}abcd\n@{jleft}abcd\n",
       head + std::string(37, ' ') + "abcd\n" + std::string(75, ' ') + "abcd\n" + "abcd\n"},
      {"centred and right-aligned rows in wrapped text, within the 84 columns",
       "@wordwrap\n@node a \"A\"\n@{jcenter}abcd\n@{jright}abcd  \n@{pard}abcd\n",
       head + std::string(40, ' ') + "abcd\n" + std::string(80, ' ') + "abcd  \n" + "abcd\n"},
      {"an alignment after text on its row applies from the next row",
       "@node a \"A\"\nab@{jcenter}cd\nef\n",
       head + "abcd\n" + std::string(38, ' ') + "ef\n"},
      {"alignment lasts to the end of the node",
       "@node a \"A\"\n@{jright}x\n@node b \"B\"\nx\n",
       head + std::string(78, ' ') + "x\n" + heading("B", 2) + "x\n"},
      // Indents.
      {"an indent for every row and more for the first of a paragraph",
       "@wordwrap\n@node a \"A\"\n@{lindent 4}@{pari 2}" + words(9) + "\nx\n@{pard}y\n",
       head + "      " + words(7) + "\n    " + words(2) + "\n      x\ny\n"},
      {"a paragraph indent back out of the left indent, and indents clamped to the row",
       "@wordwrap\n@node a \"A\"\n@{lindent 3}@{pari -9}x\n@{lindent 99999}@{pari 0}y\n",
       head + "x\n" + std::string(83, ' ') + "y\n"},
      // Paragraphs and rows.
      {"@{par} ends a paragraph with an empty row, @{line} starts a row",
       "@smartwrap\n@node a \"A\"\none@{par} two\nthree testen.@{line} Erstellt\nvon\n",
       head + "one\n\ntwo three testen.\nErstellt von\n"},
      {"@{code} keeps lines as written up to @{body}",
       "@smartwrap\n@node a \"A\"\n@{code}\n@{\"x\" link a}\n@{\"y\" link a}\n@{body}\none\ntwo\n",
       head + "\n" + bold("x") + "\n" + bold("y") + "\n\none two\n"},
      {"@{code} does not wrap a long line at 84",
       "@wordwrap\n@node a \"A\"\n@{code}" + words(9) + "\n",
       head + words(9) + "\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{509}, std::size_t{7}}) {
      const converted_guide result = convert_for_viewer(c.guide, nullptr, piece);
      EXPECT_EQ(exit_converted, result.status) << c.name;
      EXPECT_TRUE(same_bytes(document(c.pages), result.document))
          << c.name << ", reads of " << piece;
    }
  }
}

// What the observer is told in the viewer's reading: the title a node is headed by, where it
// stands in the guide; labels and styles where their bytes are, after an indent or alignment;
// a refused macro once per guide, where its line starts.
TEST(ConvertGuide, TellsTheObserverWhereViewerStylesStand) {
  const std::string guide =
      "@macro x \"@{x}@{x}\"\n@node a\n@title \"T\"\n@{lindent 2}@{i}ab@{ui} @{\"go\" link a}\n"
      "@{jright}@{fg shine}@{bg fill}z\n@{x}\n@{x}\n";
  event_recorder recorder;
  const converted_guide result = convert_for_viewer(guide, &recorder, 11);
  const std::string before = dos("\f\n" + page_head("T", 1) + node_heading("T", false));
  const std::size_t italic = before.size() + 2;
  const std::size_t label = italic + 3;
  const std::size_t shine = label + bold("go").size() + 2 + 78;
  EXPECT_EQ((std::vector<std::string>{
                "node 'a' 'T' on page 1",
                "page 1 at 3",
                "link [" + std::to_string(label) + ", " + std::to_string(label + 6) + ") to 'a'",
                "style [" + std::to_string(italic) + ", " + std::to_string(italic + 2) +
                    ") italic pens 1/0",
                "style [" + std::to_string(shine) + ", " + std::to_string(shine + 1) + ") pens 2/3",
                "macro 'x' refused at " + std::to_string(guide.find("@{x}\n")),
            }),
            recorder.events);
  EXPECT_EQ("'a' at 26", recorder.texts.at(0));
  EXPECT_EQ("'T' at " + std::to_string(guide.find("T\"")), recorder.texts.at(1));
  EXPECT_TRUE(
      same_bytes(before + dos("  ab " + bold("go") + "\n" + std::string(78, ' ') + "z\n\n\n\f"),
                 result.document));
}

class failing_source final : public byte_source {
 public:
  explicit failing_source(std::string_view first) : first_(first) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    if (first_.empty()) {
      errno = EIO;
      return -1;
    }
    const std::size_t count = std::min(capacity, first_.size());
    first_.copy(buffer, count);
    first_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  std::string_view first_;
};

// A failed read stops the run at once with status 2, in either phase, keeping what was written.
TEST(ConvertGuide, StopsOnAFailedRead) {
  for (const std::string_view before : {"@author X\n", "@node A \"A\"\nbody\n"}) {
    failing_source source(before);
    string_sink sink;
    dos_input input(source);
    dos_output output(sink);
    EXPECT_EQ(exit_stream_failed, convert_guide(input, output, {overstrike}));
    EXPECT_TRUE(output.flush());
    EXPECT_EQ(convert(before).document.substr(0, sink.bytes.size()), sink.bytes);
    EXPECT_NE('\f', sink.bytes.empty() ? 0 : sink.bytes.back()) << "no final form feed";
  }
}

class full_sink final : public byte_sink {
 public:
  int write(const char*, std::size_t) override { return ENOSPC; }
};

class counting_source final : public byte_source {
 public:
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    const std::string_view line = "@node x \"x\"\nsome body text\n";
    std::size_t count = 0;
    for (; count + line.size() <= capacity && count < 4096; count += line.size()) {
      line.copy(buffer + count, line.size());
    }
    served += count;
    return static_cast<std::ptrdiff_t>(count);
  }
  std::size_t served = 0;
};

// A failed write stops the run at once: the rest of an endless guide is not read.
TEST(ConvertGuide, StopsOnAFailedWrite) {
  counting_source source;
  full_sink sink;
  dos_input input(source);
  dos_output output(sink);
  EXPECT_EQ(exit_stream_failed, convert_guide(input, output, {overstrike}));
  EXPECT_EQ(ENOSPC, output.error_number());
  EXPECT_LT(source.served, 100 * dos_output::block_size);
}

// The invocation name picks the style: "ASC" anywhere, case-sensitive.
TEST(PlainModeFromName, LooksForASCAnywhereInTheName) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"guideprint", false},
      {"./build/guideprint", false},
      {"guideprintASC", true},
      {"/usr/local/bin/guideprintASC", true},
      {"ASCprint", true},
      {"C:\\tools\\GUIDEPRINTASC.EXE", true},
      {"guideprintasc", false},
      {"guideprintAsc", false},
      {"AS", false},
      {"/opt/ASC/guideprint", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.plain ? plain : overstrike, document_style_from_name(c.name))
        << (c.name ? c.name : "(none)");
  }
}

// Failures are reported on one line naming the stream and the system's reason.
TEST(ReportStreamFailure, NamesTheFailedStream) {
  memory_source fine("");
  dos_input input(fine);
  full_sink full;
  dos_output output(full);
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(nullptr, errors);
  EXPECT_EQ(exit_no_node, report_stream_failure(exit_no_node, input, output, errors));
  output.write("x");
  output.flush();
  EXPECT_EQ(exit_stream_failed, report_stream_failure(exit_converted, input, output, errors));
  std::rewind(errors);
  char message[200] = {};
  const std::size_t size = std::fread(message, 1, sizeof message - 1, errors);
  std::fclose(errors);
  EXPECT_EQ("guideprint: write error: " + std::string(std::strerror(ENOSPC)) + "\n",
            std::string(message, size));
}

}  // namespace
}  // namespace guideprint
