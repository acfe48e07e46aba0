#pragma once

// Running the built program as a user would, with its standard streams redirected.

#include <string>
#include <string_view>
#include <vector>

namespace guideprint::test_support {

struct program_run {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string output;
  std::string errors;
};

/// Where standard input and output come from or go to.
enum class stream_setup { normal, closed, null_device, full_device, directory };

struct run_options {
  std::vector<std::string> arguments{};  // argv; when empty, argv is the program's path alone
  bool empty_argument_vector = false;    // argc 0, as execve allows
  stream_setup input = stream_setup::normal;
  stream_setup output = stream_setup::normal;
  std::string input_path{};  // when set, standard input is this file and the input text is unused
};

/// Runs `program` with `input` on standard input and returns its exit status, standard output
/// and standard error. By default argv[0] is the program's path.
program_run run_program(const std::string& program,
                        std::string_view input,
                        const run_options& options = {});

/// A path for a temporary file of this test process, named after `name`.
std::string temporary_path(const char* name);

/// Whether the built programs run under an emulator (a cross build): run_program then starts
/// them through it, with the invocation name asked for.
bool under_emulator();

/// Path of the built programs.
std::string overstrike_program();
std::string plain_program();

}  // namespace guideprint::test_support
