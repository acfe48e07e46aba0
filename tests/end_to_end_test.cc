// End-to-end tests: the built guideprint and guideprintASC on small guides, byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "byte_diff.h"
#include "run_program.h"

namespace guideprint::testing {
namespace {

constexpr std::string_view walk_through =
    "@database \"Demo\"\r\n"
    "@author \"A. Writer\"\r\n"
    "@node Main \"Contents\"\r\n"
    "Hello @{b}world@{ub}.\r\n"
    "@endnode\r\n";

std::string walk_through_document(bool plain_mode) {
  const std::string title_page = std::string(10, '\n') + std::string(37, ' ') + "Demo\n" +
                                 std::string(5, '\n') + std::string(35, ' ') + "A. Writer\n" +
                                 std::string(10, '\n') + "\f\n";
  const std::string page_one = "\f\n" + std::string(62, ' ') + "Contents" + std::string(8, ' ') +
                               "1\n\n\n";
  const std::string heading = plain_mode ? "C  o  n  t  e  n  t  s  "
                                         : "C\bC  o\bo  n\bn  t\bt  e\be  n\bn  t\bt  s\bs  ";
  const std::string body = plain_mode ? "Hello world." : "Hello w\bwo\bor\brl\bld\bd.";
  return dos(title_page + page_one + heading + "\n" + std::string(79, '_') + "\n\n" + body +
             "\n\f");
}

// The two names of the program, and what an invocation name selects.
TEST(EndToEnd, WritesTheWalkThroughGuideInBothStyles) {
  const program_run overstrike = run_program(overstrike_program(), walk_through);
  EXPECT_EQ(0, overstrike.exit_status);
  EXPECT_TRUE(same_bytes(walk_through_document(false), overstrike.output));
  EXPECT_EQ("", overstrike.errors);

  const program_run plain = run_program(plain_program(), walk_through);
  EXPECT_EQ(0, plain.exit_status);
  EXPECT_TRUE(same_bytes(walk_through_document(true), plain.output));
  EXPECT_EQ("", plain.errors);
}

TEST(EndToEnd, TakesTheStyleFromArgumentZeroOnly) {
  const struct {
    std::vector<std::string> arguments;
    bool empty_argument_vector;
    bool plain_mode;
  } cases[] = {
      {{"anything-ASC-named"}, false, true},
      {{"guideprint", "ASC", "--plain"}, false, false},
      {{"C:\\tools\\GUIDEPRINTASC.EXE", "-x"}, false, true},
      {{}, true, false},
  };
  for (const auto& c : cases) {
    const program_run run =
        run_program(overstrike_program(), walk_through, {c.arguments, c.empty_argument_vector});
    EXPECT_EQ(0, run.exit_status);
    EXPECT_TRUE(same_bytes(walk_through_document(c.plain_mode), run.output))
        << (c.arguments.empty() ? "(no arguments)" : c.arguments[0]);
  }
}

TEST(EndToEnd, ExitsWithOneWhenTheGuideHasNoNode) {
  for (const std::string& program : {overstrike_program(), plain_program()}) {
    const program_run empty = run_program(program, "");
    EXPECT_EQ(1, empty.exit_status);
    EXPECT_EQ("", empty.output);
    EXPECT_EQ("", empty.errors);

    const program_run front_matter_only = run_program(program, "@author \"Jane Doe\"\n@endnode\n");
    EXPECT_EQ(1, front_matter_only.exit_status);
    EXPECT_TRUE(same_bytes(dos(std::string(35, ' ') + "Jane Doe\n" + std::string(10, '\n')),
                           front_matter_only.output));
  }
}

// Failed streams: status 2 and one line naming the stream and the reason.
TEST(EndToEnd, ReportsFailedStreams) {
  const auto message = [](const char* what, int error_number) {
    return std::string("guideprint: ") + what + " error: " + std::strerror(error_number) + "\n";
  };
  const struct {
    std::string name;
    stream_setup input;
    stream_setup output;
    std::string errors;
  } cases[] = {
      {"output on a full device", stream_setup::normal, stream_setup::full_device,
       message("write", ENOSPC)},
      {"output closed", stream_setup::normal, stream_setup::closed, message("write", EBADF)},
      {"input closed", stream_setup::closed, stream_setup::normal, message("read", EBADF)},
      {"input a directory", stream_setup::directory, stream_setup::normal,
       message("read", EISDIR)},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {overstrike_program(), plain_program()}) {
      const program_run run = run_program(program, walk_through, {{}, false, c.input, c.output});
      EXPECT_EQ(2, run.exit_status) << c.name;
      EXPECT_EQ(c.errors, run.errors) << c.name;
      if (c.output == stream_setup::normal) {
        EXPECT_EQ("", run.output) << c.name;
      }
    }
  }
}

// A guide big enough to need many output blocks arrives whole on standard output.
TEST(EndToEnd, WritesLargeDocumentsWhole) {
  std::string guide = "@node n \"N\"\n";
  std::string expected = "\f\n" + page_head("N", 1) + node_heading("N", true);
  std::size_t line_on_page = 4;
  unsigned long long page = 2;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "line " + std::to_string(i);
    guide += line + "\n";
    expected += line + "\n";
    if (++line_on_page == 60) {
      expected += page_head("N", page++);
      line_on_page = 1;
    }
  }
  const program_run run = run_program(plain_program(), guide);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_TRUE(same_bytes(dos(expected + "\f"), run.output));
}

}  // namespace
}  // namespace guideprint::testing
