#include "guide/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guideprint {
namespace {

/// A table of the definitions on `lines`, each a "@macro" line.
macro_table table_of(const std::vector<std::string>& lines) {
  macro_table table;
  for (const std::string& line : lines) table.define(line);
  return table;
}

/// `line` as expansion leaves it: the expanded text, or the line itself where nothing was
/// expanded or the expansion was refused.
std::string expanded(const std::string& line, const macro_table& node, const macro_table& guide) {
  std::string out = "stale";
  const macro_expansion result = expand_macros(line, node, guide, out);
  return result.how == macro_expansion::outcome::expanded ? out : line;
}

// A definition: the first word names it, in any case; the text is the quoted rest; a later
// definition replaces the earlier; a line naming nothing defines nothing.
TEST(MacroTable, TakesNameAndQuotedText) {
  const macro_table table = table_of({
      "@macro Head \"@{b}$1@{ub}\"",
      "@MACRO twice \"one\"",
      "@macro twice \"two\"",
      "@macro bare",
      "@macro ",
  });
  ASSERT_NE(nullptr, table.find("HEAD"));
  EXPECT_EQ("@{b}$1@{ub}", *table.find("head"));
  ASSERT_NE(nullptr, table.find("Twice"));
  EXPECT_EQ("two", *table.find("twice"));
  ASSERT_NE(nullptr, table.find("bare"));
  EXPECT_EQ("", *table.find("bare"));
  EXPECT_EQ(nullptr, table.find(""));
  EXPECT_EQ(nullptr, table.find("hea"));
  EXPECT_TRUE(table_of({"@macro "}).empty());
}

// A use is replaced by its text, $1 to $9 by its arguments (quoted ones whole, missing ones
// empty, others "$" as written), the result read again; escapes, links, unknown commands and a
// "@" that starts no command stay as written.
TEST(ExpandMacros, ReplacesUsesWithTheirArguments) {
  const macro_table guide = table_of({
      "@macro head \"@{b}$1@{ub}\"",
      "@macro pair \"[$2|$1]\"",
      "@macro nine \"$9$1$0$x$\"",
      "@macro author \"@{head \"A. Writer\"}\"",
      "@macro empty \"\"",
  });
  const macro_table none;
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"@{head Title} text", "@{b}Title@{ub} text"},
      {"@{HEAD Title}", "@{b}Title@{ub}"},
      {"@{pair one \"two words\"}", "[two words|one]"},
      {"@{pair one}", "[|one]"},
      {"@{nine a b c d e f g h i}", "ia$0$x$"},
      {"by @{author}.", "by @{b}A. Writer@{ub}."},
      {"a@{empty}b", "ab"},
      {"\\@{head x} @{head y}", "\\@{head x} @{b}y@{ub}"},
      {"@{\"head\" link head} @{head z}", "@{\"head\" link head} @{b}z@{ub}"},
      {"@{unknown 1} @{head w}", "@{unknown 1} @{b}w@{ub}"},
      {"mail@host @{head v}", "mail@host @{b}v@{ub}"},
      {"@{head open", "@{head open"},
      {"no use here", "no use here"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, expanded(c.line, none, guide)) << c.line;
}

// A macro named as a command stands for it, in the text of other macros too.
TEST(ExpandMacros, OverridesCommandsOfTheSameName) {
  const macro_table guide = table_of({"@macro b \"@{fg shine}\"", "@macro head \"@{b}$1\""});
  EXPECT_EQ("@{fg shine}x@{ub}", expanded("@{B}x@{ub}", macro_table{}, guide));
  EXPECT_EQ("@{fg shine}T", expanded("@{head T}", macro_table{}, guide));
}

// A node's macro wins over the guide's of the same name; the guide's still serve the rest.
TEST(ExpandMacros, NodeMacrosWinOverTheGuides) {
  const macro_table guide = table_of({"@macro who \"guide\"", "@macro where \"here\""});
  const macro_table node = table_of({"@macro WHO \"node\""});
  EXPECT_EQ("node here", expanded("@{who} @{where}", node, guide));
  EXPECT_EQ("guide here", expanded("@{who} @{where}", macro_table{}, guide));
  EXPECT_EQ("node", expanded("@{who}", node, macro_table{}));
}

// Nothing to expand is told apart from an expansion, so the caller keeps the line as it is.
TEST(ExpandMacros, TellsWhenNothingWasExpanded) {
  const macro_table guide = table_of({"@macro x \"y\""});
  std::string out;
  EXPECT_EQ(macro_expansion::outcome::unchanged,
            expand_macros("@{b}plain@{ub}", macro_table{}, guide, out).how);
  EXPECT_EQ(macro_expansion::outcome::unchanged,
            expand_macros("@{x}", macro_table{}, macro_table{}, out).how);
  EXPECT_EQ(macro_expansion::outcome::expanded,
            expand_macros("@{x}", macro_table{}, guide, out).how);
  EXPECT_EQ("y", out);
}

// A macro that uses itself, a chain deeper than the limit and a chain that doubles at each
// step are refused, named by the use that went too far, in bounded time and memory; a chain
// just within the depth limit is expanded.
TEST(ExpandMacros, RefusesWhatGoesTooFar) {
  std::vector<std::string> chain;
  for (std::size_t i = 0; i + 1 < macro_depth_limit; ++i) {
    chain.push_back("@macro m" + std::to_string(i) + " \"@{m" + std::to_string(i + 1) + "}\"");
  }
  chain.push_back("@macro m" + std::to_string(macro_depth_limit - 1) + " \"end\"");
  EXPECT_EQ("end", expanded("@{m0}", macro_table{}, table_of(chain)));
  chain.back() = "@macro m" + std::to_string(macro_depth_limit - 1) + " \"@{mend}\"";
  chain.push_back("@macro mend \"end\"");

  std::vector<std::string> doubling = {"@macro d0 \"xxxxxxxx\""};
  for (int i = 1; i < 40; ++i) {
    doubling.push_back("@macro d" + std::to_string(i) + " \"@{d" + std::to_string(i - 1) + "}@{d" +
                       std::to_string(i - 1) + "}\"");
  }
  const struct {
    std::vector<std::string> macros;
    std::string line;
    std::string refused;
  } cases[] = {
      {{"@macro self \"again @{self}\""}, "@{self}", "self"},
      {{"@macro a \"@{b}\"", "@macro b \"@{a}\""}, "x @{a}", "a"},
      {chain, "@{m0}", "m0"},
      {doubling, "@{d39}", "d39"},
      {{"@macro big \"" + std::string(expanded_size_limit, 'x') + "\""}, "@{big}@{big}", "big"},
  };
  for (const auto& c : cases) {
    std::string out;
    const macro_expansion result = expand_macros(c.line, macro_table{}, table_of(c.macros), out);
    EXPECT_EQ(macro_expansion::outcome::too_far, result.how) << c.line;
    EXPECT_EQ(c.refused, result.refused) << c.line;
    EXPECT_TRUE(out.empty()) << c.line;
  }
}

// A chain of macros that each expand to nothing but many uses costs reading, and is refused
// before it costs more than a bounded amount of it.
TEST(ExpandMacros, BoundsReadingOfEmptyExpansions) {
  std::vector<std::string> widening = {"@macro w0 \"\""};
  for (int i = 1; i < 12; ++i) {
    std::string body;
    for (int use = 0; use < 10; ++use) body += "@{w" + std::to_string(i - 1) + "}";
    widening.push_back("@macro w" + std::to_string(i) + " \"" + body + "\"");
  }
  std::string out;
  const macro_expansion result = expand_macros("@{w11}", macro_table{}, table_of(widening), out);
  EXPECT_EQ(macro_expansion::outcome::too_far, result.how);
  EXPECT_EQ("w11", result.refused);
  // Each level reads ten uses of five bytes: w5 reads 555,550 bytes, w6 5,555,550, past the
  // bound of four times the longest line.
  EXPECT_EQ(macro_expansion::outcome::expanded,
            expand_macros("@{w5}", macro_table{}, table_of(widening), out).how);
  EXPECT_EQ("", out);
  EXPECT_EQ(macro_expansion::outcome::too_far,
            expand_macros("@{w6}", macro_table{}, table_of(widening), out).how);
}

}  // namespace
}  // namespace guideprint
