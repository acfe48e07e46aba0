#include "guide/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace guideprint {
namespace {

// A node's name: the first word after "@node ", or the text between its quotes.
TEST(NodeNameOf, TakesTheFirstWordOrTheQuotedName) {
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {"@node Main \"Contents\"", "Main"},
      {"@NODE main", "main"},
      {"@node \"Pink Floyd\" \"Guide\"", "Pink Floyd"},
      {"@node \"open", "open"},
      {"@node \tTabbed\t\"x\"", "Tabbed"},
      {"@node ", ""},
      {"@node \"a\"\"T\"", "a"},
      {"@node a/b \"x\"", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, node_name_of(c.line)) << c.line;
}

// A link's target, from the text after its label: link or alink in any case, then the name,
// quoted or not, a line number after it ignored.
TEST(LinkTargetOf, TakesTheNameAfterTheKeyword) {
  const struct {
    std::string command;
    std::string target;
  } cases[] = {
      {" link Intro", "Intro"},
      {" link Intro 0", "Intro"},
      {"\tLINK\tIntro\t12", "Intro"},
      {" ALink other.guide/Main 0", "other.guide/Main"},
      {" link \"Two words\" 3", "Two words"},
      {" \"link\" n", "n"},
      {" \"ALINK\" \"n\"", "n"},
      {" \"link n\"", ""},
      {" link", ""},
      {" system \"ls\"", ""},
      {" links Intro", ""},
      {" rx script", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.target, link_target_of(c.command)) << c.command;
}

// The command line a button runs: after system, rx or rxs in any case, quoted or not; none
// for links and for keywords that only start so.
TEST(CommandRunBy, TakesTheLineAfterTheKeyword) {
  const struct {
    std::string command;
    std::string runs;
  } cases[] = {
      {" system \"multiview pics/a.iff\"", "multiview pics/a.iff"},
      {" SYSTEM multiview", "multiview"},
      {"\tSystem\t\"run >NIL: ppshow x\"", "run >NIL: ppshow x"},
      {" rx \"show.rexx a.gif\"", "show.rexx a.gif"},
      {" RXS \"say 1\"", "say 1"},
      {" rx", ""},
      {" systems \"ls\"", ""},
      {" rxx script", ""},
      {" link system", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.runs, command_run_by(c.command)) << c.command;
}

// Only A to Z fold, to a to z: not the bytes next to them, nor any byte from 0x80 up.
TEST(AsciiLower, FoldsTheCapitalsOnly) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const char expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
    EXPECT_EQ(expected, ascii_lower(c)) << byte;
  }
}

// Nodes as links find them: in any case, the first node of a name winning; names differing in
// the bytes beside A to Z (@ [ ` {) stay apart.
TEST(NodesByName, FindsTheFirstNodeOfANameInAnyCase) {
  nodes_by_name<int> nodes;
  for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
           {"Main", 1}, {"MAIN", 2}, {"az", 3}, {"@[", 4}, {"a/b", 5}, {"main", 6}, {"", 7}}) {
    nodes.add(name, number);
  }
  const struct {
    std::string target;
    int found;  // 0: none
  } cases[] = {
      {"Main", 1},
      {"main", 1},
      {"mAiN", 1},
      {"AZ", 3},
      {"aZ", 3},
      {"@[", 4},
      {"`{", 0},
      {"`[", 0},
      {"@{", 0},
      {"a/B", 5},
      {"Mai", 0},
      {"", 7},
  };
  for (const auto& c : cases) {
    const int* found = nodes.find(c.target);
    EXPECT_EQ(c.found, found == nullptr ? 0 : *found) << c.target;
  }
}

// A target's file and node: split at the last "/"; without one, a node of the guide itself.
TEST(SplitTarget, TakesTheNodeAfterTheLastSlash) {
  constexpr target_file own = target_file::this_guide, other = target_file::other_file;
  const struct {
    std::string target;
    target_file where;
    std::string file, node;
  } cases[] = {
      {"Main", own, "", "Main"},
      {"", own, "", ""},
      {"other.guide/Main", other, "other.guide", "Main"},
      {"info/prices.guide/main", other, "info/prices.guide", "main"},
      {"/up.guide/Node", other, "/up.guide", "Node"},
      {"/Main", target_file::no_file, "", "Main"},
      {"DC5:Mag5/review.guide/main", other, "DC5:Mag5/review.guide", "main"},
      {"file.guide/", other, "file.guide", ""},
  };
  for (const auto& c : cases) {
    const link_target split = split_target(c.target);
    EXPECT_EQ(c.where, split.where) << c.target;
    EXPECT_EQ(c.file, split.file) << c.target;
    EXPECT_EQ(c.node, split.node) << c.target;
  }
}

// The viewer knows a command by its whole name, in any case; a name it does not know, a part
// of a name, or a name with more after it is none of its commands.
TEST(ViewerActionOf, KnowsEachCommandByItsWholeName) {
  const struct {
    std::string name;
    inline_action action;
  } cases[] = {
      {"b", inline_action::bold_on},
      {"B", inline_action::bold_on},
      {"ub", inline_action::bold_off},
      {"i", inline_action::italic_on},
      {"ui", inline_action::italic_off},
      {"u", inline_action::underline_on},
      {"uu", inline_action::underline_off},
      {"PLAIN", inline_action::plain},
      {"AmigaGuide", inline_action::amigaguide},
      {"fg", inline_action::foreground},
      {"bg", inline_action::background},
      {"apen", inline_action::foreground_number},
      {"bpen", inline_action::background_number},
      {"jcenter", inline_action::align_centre},
      {"jright", inline_action::align_right},
      {"jleft", inline_action::align_left},
      {"lindent", inline_action::left_indent},
      {"pari", inline_action::paragraph_indent},
      {"pard", inline_action::layout_defaults},
      {"par", inline_action::paragraph_end},
      {"line", inline_action::line_break},
      {"tab", inline_action::tab},
      {"settabs", inline_action::set_tabs},
      {"cleartabs", inline_action::clear_tabs},
      {"code", inline_action::code},
      {"body", inline_action::body},
      {"bo", inline_action::none},
      {"bold", inline_action::none},
      {"fgx", inline_action::none},
      {"", inline_action::none},
      {"link", inline_action::none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.action, viewer_action_of(c.name)) << c.name;
}

// The printer's reading goes by the first letter alone: what the viewer reads as bold off,
// underline or a colour the printer reads by its b, u or f.
TEST(PrinterActionOf, GoesByTheFirstLetter) {
  const struct {
    char first;
    inline_action action;
  } cases[] = {
      {'b', inline_action::bold_on},
      {'B', inline_action::bold_on},
      {'i', inline_action::printer_underline_on},
      {'u', inline_action::printer_all_off},
      {'U', inline_action::printer_all_off},
      {'f', inline_action::printer_colour},
      {'p', inline_action::none},
      {'"', inline_action::none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.action, printer_action_of(c.first)) << c.first;
}

// A label alone stands for a style command only where it is a style's name.
TEST(StyleOfLabel, TakesTheStyleNamesOnly) {
  EXPECT_EQ(inline_action::bold_on, style_of_label("b"));
  EXPECT_EQ(inline_action::bold_off, style_of_label("UB"));
  EXPECT_EQ(inline_action::italic_on, style_of_label("i"));
  EXPECT_EQ(inline_action::underline_off, style_of_label("uu"));
  EXPECT_EQ(inline_action::plain, style_of_label("plain"));
  EXPECT_EQ(inline_action::none, style_of_label("par"));
  EXPECT_EQ(inline_action::none, style_of_label("jcenter"));
  EXPECT_EQ(inline_action::none, style_of_label("b "));
  EXPECT_EQ(inline_action::none, style_of_label(""));
}

// Where a viewer's command stands: only "@{" opens one, a label in quotes may hold "}", and one
// that the line does not close is no command.
TEST(ViewerCommandAt, FindsTheCommandThatTheLineCloses) {
  const struct {
    std::string line;
    std::size_t at;
    bool found;
    std::string label;  // for a labelled command
    std::string words;
    std::size_t end = 0;
  } cases[] = {
      {"@{b}x", 0, true, "", "b", 4},
      {"x @{fg shine} y", 2, true, "", "fg shine", 13},
      {"@{\"a}b\" link n}z", 0, true, "a}b", " link n", 15},
      {"@{\"b\"}", 0, true, "b", "", 6},
      {"@{}", 0, true, "", "", 3},
      {"angel@saug.org", 5, false, "", ""},
      {"@ {b}", 0, false, "", ""},
      {"@{b", 0, false, "", ""},
      {"@{", 0, false, "", ""},
      {"@", 0, false, "", ""},
      {"@{\"open label} x", 0, false, "", ""},
      {"@{\"x\" link n", 0, false, "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<viewer_command> command = viewer_command_at(c.line, c.at);
    ASSERT_EQ(c.found, command.has_value()) << c.line;
    if (!command) continue;
    EXPECT_EQ(c.at, command->begin) << c.line;
    EXPECT_EQ(c.end, command->end) << c.line;
    EXPECT_EQ(!c.label.empty() || c.line.find("@{\"") == c.at, command->labelled) << c.line;
    if (command->labelled) {
      EXPECT_EQ(c.label,
                c.line.substr(command->label_begin, command->label_end - command->label_begin))
          << c.line;
    }
    EXPECT_EQ(c.words,
              c.line.substr(command->words_begin, command->words_end - command->words_begin))
        << c.line;
  }
}

// The pens by name, in any case; none for another word.
TEST(PenNamed, GivesThePenOfEachRole) {
  const struct {
    std::string name;
    int pen;  // -1: none
  } cases[] = {
      {"text", 1},
      {"SHINE", 2},
      {"shadow", 1},
      {"fill", 3},
      {"filltext", 1},
      {"background", 0},
      {"back", 0},
      {"Highlight", 2},
      {"red", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    const std::optional<std::uint8_t> pen = pen_named(c.name);
    EXPECT_EQ(c.pen, pen ? *pen : -1) << c.name;
  }
}

// Numbers of commands: a sign allowed, clamped to the range, the fallback where none is written.
TEST(ClampedNumber, ReadsAndClamps) {
  const struct {
    std::string word;
    int number;
  } cases[] = {
      {"12", 12},
      {"+3", 3},
      {"-4", -4},
      {"99999999999999999999", 100},
      {"-99999999999", -100},
      {"", 7},
      {"x", 7},
      {"-", 7},
      {"5x", 5},
      {"100", 100},
      {"101", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(c.number, clamped_number(c.word, -100, 100, 7)) << c.word;
}

// The node commands a viewer never shows, each a whole word at the line's start in any case.
TEST(IsNodeCommandLine, KnowsTheNodesOwnCommands) {
  const struct {
    std::string line;
    bool command;
  } cases[] = {
      {"@toc main", true},
      {"@TOC", true},
      {"@next b", true},
      {"@prev a", true},
      {"@index idx", true},
      {"@help h", true},
      {"@title \"T\"", true},
      {"@font topaz 8", true},
      {"@wordwrap", true},
      {"@smartwrap", true},
      {"@tab 4", true},
      {"@macro m \"x\"", true},
      {"@keywords a b", true},
      {"@onopen x", true},
      {"@onclose x", true},
      {"@rem note", true},
      {"@remark note", true},
      {"@tocs", false},
      {"@titles", false},
      {"@{b}bold", false},
      {"@ home", false},
      {" @toc main", false},
      {"@node x", false},
      {"@", false},
      {"", false},
      {"@remarkable", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.command, is_node_command_line(c.line)) << c.line;
}

// A quoted argument: from the first quote to the last; a quote alone opens the rest; no quote
// gives the rest less its leading blanks.
TEST(QuotedArgument, TakesTheTextBetweenTheOuterQuotes) {
  EXPECT_EQ("My Title", quoted_argument(" \"My Title\""));
  EXPECT_EQ("@{\"$1\" link $2}", quoted_argument(" \"@{\"$1\" link $2}\" "));
  EXPECT_EQ("open", quoted_argument(" \"open"));
  EXPECT_EQ("bare words", quoted_argument(" \t bare words"));
  EXPECT_EQ("", quoted_argument(""));
  EXPECT_EQ("", quoted_argument(" \"\""));
}

}  // namespace
}  // namespace guideprint
