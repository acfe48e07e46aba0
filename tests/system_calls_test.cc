// The retry loops of the descriptor streams, driven through their injectable system calls: reads
// and writes that take 1 to N bytes and are interrupted now and then, failing reads, writes and
// closes. Whole conversions through them must write what a plain run in memory writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "byte_diff.h"
#include "generated_guides.h"
#include "guide/driver.h"

namespace guideprint::test_support {
namespace {

/// What the scripted calls do; one script at a time, set by each test.
struct call_script {
  std::mt19937 draws{1};
  std::size_t most = 1;                     // a call moves 1 to `most` bytes
  unsigned interrupt_one_in = 0;            // 0: never interrupted
  std::string_view input;                   // what the reads take bytes from
  std::size_t fail_read_after = SIZE_MAX;   // bytes read before every read fails with EIO
  std::size_t fail_write_after = SIZE_MAX;  // bytes written before every write fails
  int write_error = EIO;                    // the failing writes' errno; 0: they return 0
  int close_error = 0;                      // errno of the first close failing, or 0
  std::string output;                       // what the writes took
  std::size_t bytes_read = 0;
  int interruptions = 0;
  int closes = 0;
};

call_script script;

/// Whether this call is interrupted before it moves a byte.
bool interrupted() {
  if (script.interrupt_one_in == 0 || script.draws() % script.interrupt_one_in != 0) return false;
  ++script.interruptions;
  errno = EINTR;
  return true;
}

/// How many of `size` bytes this call moves: 1 to `most`.
std::size_t short_count(std::size_t size) {
  return std::min<std::size_t>(size, 1 + script.draws() % script.most);
}

std::ptrdiff_t scripted_read(int, char* buffer, std::size_t capacity) {
  if (interrupted()) return -1;
  if (script.bytes_read >= script.fail_read_after) {
    errno = EIO;
    return -1;
  }
  const std::size_t count = short_count(std::min(capacity, script.input.size()));
  script.input.copy(buffer, count);
  script.input.remove_prefix(count);
  script.bytes_read += count;
  return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t scripted_write(int, const char* data, std::size_t size) {
  if (interrupted()) return -1;
  if (script.output.size() >= script.fail_write_after) {
    if (script.write_error == 0) return 0;  // moves nothing, reports nothing
    errno = script.write_error;
    return -1;
  }
  const std::size_t count = short_count(size);
  script.output.append(data, count);
  return static_cast<std::ptrdiff_t>(count);
}

int scripted_close(int) {
  if (++script.closes > 1 || script.close_error == 0) return 0;
  errno = script.close_error;
  return -1;
}

constexpr output_calls scripted_output = {scripted_write, scripted_close};

struct run_result {
  int status;
  std::string document;
  int error_number;
};

/// Converts `guide` through the scripted calls, closing the output at the end as the program
/// does. The script's other settings are the caller's.
run_result convert_through_calls(std::string_view guide, document_style style) {
  script.input = guide;
  script.output.clear();
  script.bytes_read = 0;
  script.closes = 0;
  descriptor_source source(0, scripted_read);
  descriptor_sink sink(1, scripted_output);
  const auto input = std::make_unique<dos_input>(source);
  const auto output = std::make_unique<dos_output>(sink);
  const int status = convert_guide(*input, *output, {style});
  output->close();
  const int error_number = input->failed() ? input->error_number() : output->error_number();
  static std::FILE* const messages = std::tmpfile();
  return {report_stream_failure(status, *input, *output, messages), script.output, error_number};
}

/// The conversion in memory, in one read and whole writes.
run_result convert_plainly(std::string_view guide, document_style style) {
  converted_guide converted = convert_guide_in_memory(guide, {style});
  return {converted.status, std::move(converted.document), 0};
}

// Reads and writes of 1 to N bytes, a few of them interrupted: the same bytes and status as a
// plain run, for guides large and small, in both styles.
TEST(SystemCalls, ShortAndInterruptedCallsLoseNothing) {
  const struct {
    std::size_t most;
    unsigned interrupt_one_in;
  } cases[] = {{1, 0}, {1, 3}, {7, 2}, {4096, 5}, {200000, 4}, {200000, 0}};
  for (const auto& c : cases) {
    for (const std::uint32_t seed : {3u, 10u, 11u}) {
      const std::string guide = generated_guide(seed);
      for (const document_style style : {document_style::overstrike, document_style::plain}) {
        script = {};
        script.most = c.most;
        script.interrupt_one_in = c.interrupt_one_in;
        const run_result expected = convert_plainly(guide, style);
        const run_result run = convert_through_calls(guide, style);
        EXPECT_EQ(expected.status, run.status) << "calls of at most " << c.most << " bytes";
        EXPECT_TRUE(same_bytes(expected.document, run.document))
            << "calls of at most " << c.most << " bytes, seed " << seed;
        EXPECT_EQ(1, script.closes);
        if (c.interrupt_one_in != 0 && c.most < 4096) {
          EXPECT_GT(script.interruptions, 0);
        }
      }
    }
  }
}

// A failed read or write stops the run with status 2 and its error; what was written stays.
TEST(SystemCalls, FailedReadsAndWritesEndTheRun) {
  const std::string guide = generated_guide(3);
  for (const document_style style : {document_style::overstrike, document_style::plain}) {
    const run_result expected = convert_plainly(guide, style);
    script = {};
    script.most = 300;
    script.interrupt_one_in = 4;
    script.fail_read_after = guide.size() / 2;
    const run_result failed_read = convert_through_calls(guide, style);
    EXPECT_EQ(exit_stream_failed, failed_read.status);
    EXPECT_EQ(EIO, failed_read.error_number);
    EXPECT_EQ(expected.document.substr(0, failed_read.document.size()), failed_read.document);

    script = {};
    script.most = 300;
    script.interrupt_one_in = 4;
    script.fail_write_after = 5000;
    const run_result failed_write = convert_through_calls(guide, style);
    EXPECT_EQ(exit_stream_failed, failed_write.status);
    EXPECT_EQ(EIO, failed_write.error_number);
    EXPECT_TRUE(same_bytes(expected.document.substr(0, failed_write.document.size()),
                           failed_write.document));
    EXPECT_EQ(1, script.closes) << "the output is closed after a failed write too";

    // A write that moves nothing is a failure, not a loop; a close failing after a failed
    // write does not hide it: the first error is the one reported.
    for (const int close_error : {0, EBADF, ENOSPC}) {
      script = {};
      script.most = 300;
      script.fail_write_after = 5000;
      script.write_error = 0;
      script.close_error = close_error;
      const run_result stalled = convert_through_calls(guide, style);
      EXPECT_EQ(exit_stream_failed, stalled.status) << close_error;
      EXPECT_EQ(EIO, stalled.error_number) << close_error;
      EXPECT_EQ(1, script.closes) << close_error;
      EXPECT_GE(stalled.document.size(), 5000u) << close_error;
    }
  }
}

// A close that fails turns status 0 or 1 into 2, once and never retried; EBADF counts only
// when bytes were written.
TEST(SystemCalls, AFailedCloseIsAFailedWrite) {
  const std::string with_node = "@node a \"A\"\ntext\n";
  const std::string without_node = "@author \"X\"\n";
  const struct {
    std::string name;
    std::string guide;
    int close_error;
    int status;
  } cases[] = {
      {"a converted guide, close fails with EIO", with_node, EIO, exit_stream_failed},
      {"a converted guide, close interrupted", with_node, EINTR, exit_stream_failed},
      {"a converted guide, close fails with EBADF", with_node, EBADF, exit_stream_failed},
      {"no node, close fails with EIO", without_node, EIO, exit_stream_failed},
      {"nothing written, close fails with EBADF", "", EBADF, exit_no_node},
      {"nothing written, close fails with EIO", "", EIO, exit_stream_failed},
      {"a converted guide, close succeeds", with_node, 0, exit_converted},
  };
  for (const auto& c : cases) {
    script = {};
    script.most = 100;
    script.close_error = c.close_error;
    const run_result run = convert_through_calls(c.guide, document_style::overstrike);
    EXPECT_EQ(c.status, run.status) << c.name;
    EXPECT_EQ(1, script.closes) << c.name;
    if (c.status == exit_stream_failed) {
      EXPECT_EQ(c.close_error, run.error_number) << c.name;
    }
    EXPECT_EQ(convert_plainly(c.guide, document_style::overstrike).document, run.document)
        << c.name;
  }
}

}  // namespace
}  // namespace guideprint::test_support
