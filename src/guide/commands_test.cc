#include "guide/commands.h"

#include <gtest/gtest.h>

#include <string>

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
      {" link", ""},
      {" system \"ls\"", ""},
      {" links Intro", ""},
      {" rx script", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.target, link_target_of(c.command)) << c.command;
}

}  // namespace
}  // namespace guideprint
