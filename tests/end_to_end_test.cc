// End-to-end tests: the built guideprint and guideprintASC on small guides, byte for byte.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"
#include "run_program.h"

namespace guideprint::test_support {
namespace {

// The lines end in CR LF and the expected document has one CR before each LF, so a CR of the input
// must not come through as text.
constexpr std::string_view walk_through =
    "@database \"Demo\"\r\n"
    "@author \"A. Writer\"\r\n"
    "@node Main \"Contents\"\r\n"
    "Hello @{b}world@{ub}.\r\n"
    "@endnode\r\n";

std::string walk_through_document(bool plain_mode) {
  // Title and author are centred in 79 columns, rounding down: (79 - 4) / 2 is 37 spaces before
  // "Demo", (79 - 9) / 2 is 35 before "A. Writer".
  const std::string title_page = std::string(10, '\n') + std::string(37, ' ') + "Demo\n" +
                                 std::string(5, '\n') + std::string(35, ' ') + "A. Writer\n" +
                                 std::string(10, '\n') + "\f\n";
  // Spelled out instead of calling page_head, so this test also pins the header layout that the
  // helper builds for the others: 62 spaces and 8 letters reach column 70, and the number ends at
  // column 79.
  const std::string page_one =
      "\f\n" + std::string(62, ' ') + "Contents" + std::string(8, ' ') + "1\n\n\n";
  const std::string heading =
      plain_mode ? "C  o  n  t  e  n  t  s  " : "C\bC  o\bo  n\bn  t\bt  e\be  n\bn  t\bt  s\bs  ";
  const std::string body = plain_mode ? "Hello world." : "Hello w\bwo\bor\brl\bld\bd.";
  // Everything above uses bare LFs, so a single dos() over the whole text gives each line end
  // exactly one CR. The closing FF has no line end after it.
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
  // Each case runs the overstrike program, so plain output can only come from the invocation name
  // passed to it. The second case has ASC and --plain as later arguments, which must change
  // nothing; the last passes no arguments at all and expects overstrike.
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
    // An emulator always hands the program an invocation name: argc 0 is only tried natively.
    if (c.empty_argument_vector && under_emulator()) continue;
    const program_run run =
        run_program(overstrike_program(),
                    walk_through,
                    {.arguments = c.arguments, .empty_argument_vector = c.empty_argument_vector});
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

    // Nothing to write: a closed standard output is no failure, though closing it fails.
    const program_run nowhere = run_program(program, "", {.output = stream_setup::closed});
    EXPECT_EQ(1, nowhere.exit_status);
    EXPECT_EQ("", nowhere.errors);

    // Front matter alone is still printed, here the author line centred by (79 - 8) / 2 = 35
    // spaces and ten empty lines, yet the status is 1 because no node followed.
    const program_run front_matter_only = run_program(program, "@author \"Jane Doe\"\n@endnode\n");
    EXPECT_EQ(1, front_matter_only.exit_status);
    EXPECT_TRUE(same_bytes(dos(std::string(35, ' ') + "Jane Doe\n" + std::string(10, '\n')),
                           front_matter_only.output));
  }
}

// Failed streams: status 2 and one line naming the stream and the reason.
TEST(EndToEnd, ReportsFailedStreams) {
  // The reason comes from strerror, so the expected text follows the C library of the machine.
  // Both programs are held to the same string, so the prefix does not vary with the program's
  // name.
  const auto message = [](const char* what, int error_number) {
    return std::string("guideprint: ") + what + " error: " + std::strerror(error_number) + "\n";
  };
  const struct {
    std::string name;
    stream_setup input;
    stream_setup output;
    std::string errors;
  } cases[] = {
      {"output on a full device",
       stream_setup::normal,
       stream_setup::full_device,
       message("write", ENOSPC)},
      {"output closed", stream_setup::normal, stream_setup::closed, message("write", EBADF)},
      {"input closed", stream_setup::closed, stream_setup::normal, message("read", EBADF)},
      {"input a directory", stream_setup::directory, stream_setup::normal, message("read", EISDIR)},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {overstrike_program(), plain_program()}) {
      const program_run run =
          run_program(program, walk_through, {.input = c.input, .output = c.output});
      EXPECT_EQ(2, run.exit_status) << c.name;
      EXPECT_EQ(c.errors, run.errors) << c.name;
      // When the input fails, nothing may have been written before the error. When the output is
      // the failed stream there is nothing to compare.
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
  // Counts the line about to be written, from 1 below the page head. The node heading takes three
  // lines, so the text starts at 4: page 1 holds 56 lines of it and each full page after that 59.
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

// Bold switched on, then a long run of 159-character pieces, then the next node, read from a
// file: each piece is one bold line, pages break every 59 lines, and the node after them gets
// its own title and heading.
TEST(EndToEnd, WritesBoldPiecesOfALongLineAndTheNodeAfterThem) {
  const std::size_t pieces = 2000;
  const std::string guide_path = temporary_path("bold-pieces.guide");
  {
    // The inner block closes the file, so all of it is flushed before the program opens it.
    std::ofstream file(guide_path, std::ios::binary);
    file << "@node a \"First\"\n@{b}\n"
         << repeated(std::string(159, 'p'), pieces)
         << "\n@node b \"Second\"\nafter@{ub} bare\n@endnode\n";
  }
  for (const bool plain_mode : {false, true}) {
    // In overstrike each character becomes three bytes, so a piece of 159 characters is 477 bytes
    // on the wire but still one line of the page.
    const std::string piece = plain_mode ? std::string(159, 'p') : bold(std::string(159, 'p'));
    std::string expected =
        "\f\n" + page_head("First", 1) + node_heading("First", plain_mode) + "\n";
    // One more than after a heading alone, since the line holding only @{b} prints as an empty
    // line. After the 2000 pieces and the empty line at their end, 2001 lines have been counted:
    // 55 on page 1, 59 on each of pages 2 to 33 and 58 on page 34, so the second node starts on
    // page 35.
    int line_on_page = 5;
    unsigned long long page = 2;
    const auto count_line = [&] {
      if (++line_on_page == 60) {
        expected += page_head("First", page++);
        line_on_page = 1;
      }
    };
    for (std::size_t i = 0; i < pieces; ++i) {
      expected += piece + "\n";
      count_line();
    }
    expected += "\n";  // the LF after the last whole piece ends an empty line
    count_line();
    // The node line does not switch bold off: "after" is still bold, and only @{ub} ends it. The
    // new node starts a page of its own although page 34 has a line left.
    expected += page_head("Second", page) + node_heading("Second", plain_mode) +
                (plain_mode ? "after" : bold("after")) + " bare\n\f";
    const program_run run = run_program(
        plain_mode ? plain_program() : overstrike_program(), "", {.input_path = guide_path});
    EXPECT_EQ(0, run.exit_status);
    EXPECT_TRUE(same_bytes(dos(expected), run.output)) << (plain_mode ? "plain" : "overstrike");
  }
  std::remove(guide_path.c_str());
}

}  // namespace
}  // namespace guideprint::test_support

namespace guideprint::test_support {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds use far more memory of their own, so the peak measured below would say nothing
// about the program.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The question needs its own nested #if, because a
// preprocessor without __has_feature could not parse the call even behind a defined() check on the
// same line.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// 100 MB without a single LF: pieces of 159 characters, pages of 59 of them, and memory that
// does not grow with the line.
TEST(EndToEnd, PrintsAHundredMegabyteLineInConstantMemory) {
  // A multiple of the block size below, so that the loop writes exactly 100 blocks and the file
  // holds as many x bytes as the expected text is built from.
  const std::size_t size = 100'000'000;
  const std::string guide_path = temporary_path("huge.guide");
  {
    std::ofstream file(guide_path, std::ios::binary);
    file << "@node n \"N\"\n";
    const std::string block(1'000'000, 'x');
    for (std::size_t written = 0; written < size; written += block.size()) file << block;
  }
  std::string expected = "\f\n" + page_head("N", 1) + node_heading("N", true);
  const std::string piece(159, 'x');
  int line_on_page = 4;
  unsigned long long page = 2;
  // 628930 whole pieces cover 99,999,870 bytes, and the last turn adds the remaining 130 as a
  // shorter line. The guide has no LF there, but the document still ends that line.
  for (std::size_t left = size; left > 0; left -= std::min(left, piece.size())) {
    expected.append(piece, 0, std::min(left, piece.size()));
    expected += '\n';
    if (++line_on_page == 60) {
      expected += page_head("N", page++);
      line_on_page = 1;
    }
  }
  expected = dos(expected + "\f");

  // Under an emulator, GNU time would measure the emulator.
  const bool measure = !sanitized && !under_emulator() && ::access("/usr/bin/time", X_OK) == 0;
  const std::string memory_path = temporary_path("memory");
  // GNU time writes the peak in KiB to its own file, which keeps it out of the captured error
  // stream, and passes on the exit status of the program it ran, so the checks below hold for both
  // ways of running.
  const program_run run =
      measure ? run_program(
                    "/usr/bin/time",
                    "",
                    {.arguments = {"/usr/bin/time", "-f", "%M", "-o", memory_path, plain_program()},
                     .input_path = guide_path})
              : run_program(plain_program(), "", {.input_path = guide_path});
  std::remove(guide_path.c_str());
  EXPECT_EQ(0, run.exit_status);
  EXPECT_TRUE(same_bytes(expected, run.output));
  // The skip comes after the status and the bytes have been checked, so only the memory limit goes
  // untested.
  if (!measure) {
    GTEST_SKIP() << "peak memory not measured (sanitizers, an emulator, or no /usr/bin/time)";
  }
  std::ifstream memory(memory_path);
  long peak_kib = 0;
  memory >> peak_kib;
  std::remove(memory_path.c_str());
  // A result that could not be read leaves 0 here, which would otherwise pass the upper limit.
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, 3072) << "peak resident memory in KiB";
}

// Guides that end inside a command, on their very last byte.
TEST(EndToEnd, EndsCleanlyInsideAnUnclosedCommand) {
  // None of these lines has an LF, yet each must still give one finished line, if only an empty
  // one. A lone "@" or "@{" after text prints as it stands, while "@" as the whole line prints
  // nothing. A link label is printed bold as far as it was read, even when its quote or brace
  // never closes.
  const struct {
    std::string last_line;
    std::string printed;
  } cases[] = {
      {"text @", "text @"},
      {"text @{", "text @{"},
      {"@{b", ""},
      {"see @{\"", "see "},
      {"see @{\"label", "see " + bold("label")},
      {"see @{\"label\" link", "see " + bold("label")},
      {"text \\", "text "},
      {"@", ""},
  };
  for (const auto& c : cases) {
    const program_run run = run_program(overstrike_program(), "@node n \"N\"\n" + c.last_line);
    EXPECT_EQ(0, run.exit_status) << c.last_line;
    EXPECT_TRUE(
        same_bytes(dos("\f\n" + page_head("N", 1) + node_heading("N", false) + c.printed + "\n\f"),
                   run.output))
        << c.last_line;
  }
}

}  // namespace
}  // namespace guideprint::test_support
