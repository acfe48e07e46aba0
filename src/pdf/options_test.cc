/*
 * Feeds argument lists to parse_options and compares the options or the error that comes back.
 * Rows of a table hold one command line each with the values expected of it, and a loop parses
 * every row afresh. An accepted line must leave the error empty, while a refused one must return
 * nothing and give its exact message. Nothing here opens a guide or looks up a paper or a
 * character set: only the reading of the arguments is tried.
 */
#include "pdf/options.h"

#include <gtest/gtest.h>

namespace guideprint::pdf {
namespace {

// The command line: options before or after the guides, joined or not, long or short, "--",
// and the errors.
TEST(ParseOptions, ReadsTheCommandLine) {
  // One command line and what it must give. In a row with an error only that message and the
  // missing result are checked, so its other values are placeholders.
  const struct {
    std::vector<std::string> arguments;
    // `guide` holds all the guides joined by spaces, so "a b" stands for two. "-" is expected both
    // where it is typed and where no guide is named, as it is the default.
    std::string paper, output, guide;
    guide_encoding encoding;
    orientation sheets;
    request asked;
    std::string error;
  } cases[] = {
      {{}, "", "-", "-", guide_encoding::automatic, orientation::automatic, request::print, ""},
      {{"g.guide"},
       "",
       "-",
       "g.guide",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       ""},
      {{"-p", "a4", "g.guide", "-o", "x.pdf"},
       "a4",
       "x.pdf",
       "g.guide",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       ""},
      {{"-pletter", "-ox.pdf", "-eutf-8", "-"},
       "letter",
       "x.pdf",
       "-",
       guide_encoding::utf8,
       orientation::automatic,
       request::print,
       ""},
      {{"--paper", "legal", "--output=x.pdf", "--encoding=LATIN1", "--landscape", "g"},
       "legal",
       "x.pdf",
       "g",
       guide_encoding::latin1,
       orientation::landscape,
       request::print,
       ""},
      {{"-r", "-R"},
       "",
       "-",
       "-",
       guide_encoding::automatic,
       orientation::portrait,
       request::print,
       ""},
      {{"--portrait", "-r"},
       "",
       "-",
       "-",
       guide_encoding::automatic,
       orientation::landscape,
       request::print,
       ""},
      {{"-e", "LATIN1", "--", "-p"},
       "",
       "-",
       "-p",
       guide_encoding::latin1,
       orientation::automatic,
       request::print,
       ""},
      {{"-e", "auto"},
       "",
       "-",
       "-",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       ""},
      {{"-h"}, "", "-", "-", guide_encoding::automatic, orientation::automatic, request::help, ""},
      {{"x", "--help"},
       "",
       "-",
       "x",
       guide_encoding::automatic,
       orientation::automatic,
       request::help,
       ""},
      {{"--version"},
       "",
       "-",
       "-",
       guide_encoding::automatic,
       orientation::automatic,
       request::version,
       ""},
      {{"-o", "-"},
       "",
       "-",
       "-",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       ""},
      {{"-x"},
       "",
       "",
       "",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       "unknown option -x"},
      {{"--papers=a4"},
       "",
       "",
       "",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       "unknown option --papers=a4"},
      {{"-p"},
       "",
       "",
       "",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       "option -p needs a value"},
      {{"--output"},
       "",
       "",
       "",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       "option --output needs a value"},
      {{"a", "-o", "x.pdf", "b", "--follow"},
       "",
       "x.pdf",
       "a b",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       ""},
      // Any other name is a single-byte set, looked up once the command line is read.
      {{"-e", "KOI8-R"},
       "",
       "-",
       "-",
       guide_encoding::single_byte,
       orientation::automatic,
       request::print,
       ""},
      {{"-e", ""},
       "",
       "",
       "",
       guide_encoding::automatic,
       orientation::automatic,
       request::print,
       "option -e needs a character set"},
  };
  for (const auto& c : cases) {
    // Fresh for each row: parse_options writes the message on failure but does not clear it on
    // success.
    std::string error;
    const auto chosen = parse_options(c.arguments, error);
    // The label of a failure. The row without arguments has no first one to show.
    const std::string which = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(c.error, error) << which;
    // A refused row ends here, since there are no options to look into.
    if (!c.error.empty()) {
      EXPECT_FALSE(chosen.has_value()) << which;
      continue;
    }
    // ASSERT, not EXPECT: the lines below dereference the result, so the test has to stop when
    // there is none.
    ASSERT_TRUE(chosen.has_value()) << which;
    EXPECT_EQ(c.paper, chosen->paper) << which;
    EXPECT_EQ(c.output, chosen->output) << which;
    std::string guides;
    // For a -o x.pdf b --follow this gives "a b": -o takes x.pdf as its value, and the flag is no
    // guide.
    for (const std::string& guide : chosen->guides) guides += (guides.empty() ? "" : " ") + guide;
    EXPECT_EQ(c.guide, guides) << which;
    EXPECT_EQ(c.encoding, chosen->encoding) << which;
    // The later of two orientation flags wins: -r -R gives portrait, --portrait -r landscape.
    EXPECT_EQ(c.sheets, chosen->orientation) << which;
    EXPECT_EQ(c.asked, chosen->asked) << which;
    // Only the row with two guides asks for --follow, as its fifth argument. The size is compared
    // first so that shorter rows are not read past their end.
    EXPECT_EQ(c.arguments.size() == 5 && c.arguments[4] == "--follow" ? linked_files::bound
                                                                      : linked_files::left_out,
              chosen->linked)
        << which;
    // The set keeps the spelling it was typed in, though -e compares names in lower case. Another
    // single-byte row with a different set would need its own expected name here.
    EXPECT_EQ(c.encoding == guide_encoding::single_byte ? "KOI8-R" : "", chosen->character_set)
        << which;
  }
}

// The flags that choose what is printed: the reading layout or the printer's pages, the title
// pages or none, the guides linked to as well; each off unless given, in either spelling.
TEST(ParseOptions, ReadsTheFlagsOfWhatIsPrinted) {
  // Each row needs at least one argument, because the loop labels failures with arguments[0]
  // unguarded.
  const struct {
    std::vector<std::string> arguments;
    line_rule lines;
    title_pages titles;
    linked_files linked;
  } cases[] = {
      {{"g"}, line_rule::reading_layout, title_pages::drawn, linked_files::left_out},
      {{"-P", "g"}, line_rule::printer_pieces, title_pages::drawn, linked_files::left_out},
      {{"g", "--printer-pages"},
       line_rule::printer_pieces,
       title_pages::drawn,
       linked_files::left_out},
      {{"-T"}, line_rule::reading_layout, title_pages::left_out, linked_files::left_out},
      {{"--no-title-pages", "-f"},
       line_rule::reading_layout,
       title_pages::left_out,
       linked_files::bound},
      {{"-P", "-T", "--follow"},
       line_rule::printer_pieces,
       title_pages::left_out,
       linked_files::bound},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto chosen = parse_options(c.arguments, error);
    ASSERT_TRUE(chosen.has_value()) << error;
    EXPECT_EQ(c.lines, chosen->lines) << c.arguments[0];
    EXPECT_EQ(c.titles, chosen->titles) << c.arguments[0];
    EXPECT_EQ(c.linked, chosen->linked) << c.arguments[0];
  }
  std::string error;
  // Flags are compared as whole arguments, so short ones cannot be run together. The message
  // quotes the argument entire.
  EXPECT_FALSE(parse_options({"-PT"}, error).has_value());
  EXPECT_EQ("unknown option -PT", error);
}

// The options of binding: -v, --root and its folder; -e latin-1 is Latin-1; an empty paper,
// set or folder is no value.
TEST(ParseOptions, ReadsTheOptionsOfBinding) {
  std::string error;
  const auto chosen = parse_options({"-v", "--root", "disk", "-e", "latin-1", "g"}, error);
  ASSERT_TRUE(chosen.has_value()) << error;
  EXPECT_EQ(lost_report::listed, chosen->lost);
  EXPECT_EQ("disk", chosen->root);
  EXPECT_EQ(guide_encoding::latin1, chosen->encoding);
  // The folder and the set were taken as values, which leaves one guide.
  EXPECT_EQ(std::vector<std::string>{"g"}, chosen->guides);
  const auto joined = parse_options({"--root=/mnt/disk"}, error);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ("/mnt/disk", joined->root);
  // Each call starts from default options, so the -v of the first does not carry over.
  EXPECT_EQ(lost_report::counted, joined->lost);
  // A valued option that comes last "needs a value"; one given an empty value is refused by what
  // it lacks. "--paper=" counts as joined with an empty value, and its message says -p because
  // set_option sees only the letter.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } refused[] = {
      {{"-p", ""}, "option -p needs a paper"},
      {{"--paper="}, "option -p needs a paper"},
      {{"--root", ""}, "option --root needs a folder"},
      {{"--root"}, "option --root needs a value"},
      {{"-e", ""}, "option -e needs a character set"},
  };
  for (const auto& c : refused) {
    // Without this, a refusal that set no message could pass on the one before it: the first two
    // rows expect the same text.
    error.clear();
    EXPECT_FALSE(parse_options(c.arguments, error).has_value()) << c.arguments[0];
    EXPECT_EQ(c.error, error) << c.arguments[0];
  }
}

}  // namespace
}  // namespace guideprint::pdf
