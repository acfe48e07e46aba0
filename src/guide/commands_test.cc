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

}  // namespace
}  // namespace guideprint
