#include "pdf/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace guideprint::pdf {
namespace {

// The command line: options before or after the guide, joined or not, "--", and the errors.
TEST(ParseOptions, ReadsTheCommandLine) {
  const struct {
    std::vector<std::string> arguments;
    std::string paper, output, guide;
    guide_encoding encoding;
    bool help;
    std::string error;
  } cases[] = {
      {{}, "", "-", "-", guide_encoding::automatic, false, ""},
      {{"g.guide"}, "", "-", "g.guide", guide_encoding::automatic, false, ""},
      {{"-p", "a4", "g.guide", "-o", "x.pdf"},
       "a4",
       "x.pdf",
       "g.guide",
       guide_encoding::automatic,
       false,
       ""},
      {{"-pletter", "-ox.pdf", "-eutf-8", "-"},
       "letter",
       "x.pdf",
       "-",
       guide_encoding::utf8,
       false,
       ""},
      {{"-e", "LATIN1", "--", "-p"}, "", "-", "-p", guide_encoding::latin1, false, ""},
      {{"-e", "auto"}, "", "-", "-", guide_encoding::automatic, false, ""},
      {{"-h"}, "", "-", "-", guide_encoding::automatic, true, ""},
      {{"-o", "-"}, "", "-", "-", guide_encoding::automatic, false, ""},
      {{"-x"}, "", "", "", guide_encoding::automatic, false, "unknown option -x"},
      {{"-p"}, "", "", "", guide_encoding::automatic, false, "option -p needs a value"},
      {{"a", "b"}, "", "", "", guide_encoding::automatic, false, "one guide at most"},
      {{"-e", "ebcdic"},
       "",
       "",
       "",
       guide_encoding::automatic,
       false,
       "encoding 'ebcdic' is not supported: use auto, latin1 or utf-8"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto chosen = parse_options(c.arguments, error);
    EXPECT_EQ(c.error, error);
    if (!c.error.empty()) {
      EXPECT_FALSE(chosen.has_value());
      continue;
    }
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(c.paper, chosen->paper);
    EXPECT_EQ(c.output, chosen->output);
    EXPECT_EQ(c.guide, chosen->guide);
    EXPECT_EQ(c.encoding, chosen->encoding);
    EXPECT_EQ(c.help, chosen->help);
  }
}

// The paper: PAPERSIZE, else the first word of the paper file that is not a comment, else
// Letter; names in any case.
TEST(SystemPaper, FollowsTheEnvironmentThenThePaperFile) {
  const std::string file = testing::TempDir() + "papersize";
  std::ofstream(file) << "# the paper of this machine\n\n  A4  letter\n";
  EXPECT_EQ("a5", system_paper("a5", file.c_str()));
  EXPECT_EQ("A4", system_paper(nullptr, file.c_str()));
  EXPECT_EQ("A4", system_paper("", file.c_str()));
  EXPECT_EQ("letter", system_paper(nullptr, "/nonexistent/papersize"));
  std::remove(file.c_str());
  EXPECT_EQ(a4_paper.height, paper_named("A4")->height);
  EXPECT_EQ(letter_paper.height, paper_named("Letter")->height);
  EXPECT_FALSE(paper_named("a5").has_value());
}

}  // namespace
}  // namespace guideprint::pdf
