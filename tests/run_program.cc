/*
 * Runs a program as a child process with its standard streams tied to files, then hands back what
 * it wrote and how it ended. Input text goes into a temporary file first, the child's descriptors
 * are opened by spawn actions, and the output files are read once the child has ended. Since the
 * streams are files and not pipes, a child that writes much cannot block on its parent.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace guideprint::test_support {

namespace {

/// The emulator that runs the built programs on a cross build (qemu-aarch64), or empty.
const std::string emulator = GUIDEPRINT_EMULATOR;

}  // namespace

// The process id keeps test processes running side by side apart; within one process the same
// `name` gives the same path. With TMPDIR unset, process 42 and "input" give
// /tmp/guideprint-test-42-input.
std::string temporary_path(const char* name) {
  const char* directory = std::getenv("TMPDIR");
  return std::string(directory != nullptr ? directory : "/tmp") + "/guideprint-test-" +
         std::to_string(::getpid()) + "-" + name;
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes to /dev/full fail with ENOSPC and reads of a directory with EISDIR, so these setups bring
// about stream errors on demand.
void add_stream(posix_spawn_file_actions_t* actions,
                int descriptor,
                stream_setup setup,
                const std::string& normal_path,
                int normal_flags) {
  switch (setup) {
    case stream_setup::normal:
      posix_spawn_file_actions_addopen(
          actions, descriptor, normal_path.c_str(), normal_flags, 0600);
      break;
    case stream_setup::closed: posix_spawn_file_actions_addclose(actions, descriptor); break;
    case stream_setup::null_device:
      posix_spawn_file_actions_addopen(actions, descriptor, "/dev/null", O_RDWR, 0);
      break;
    case stream_setup::full_device:
      posix_spawn_file_actions_addopen(actions, descriptor, "/dev/full", O_WRONLY, 0);
      break;
    case stream_setup::directory:
      posix_spawn_file_actions_addopen(actions, descriptor, "/", O_RDONLY, 0);
      break;
  }
}

}  // namespace

program_run run_program(const std::string& program,
                        std::string_view input,
                        const run_options& options) {
  const std::string input_path =
      options.input_path.empty() ? temporary_path("input") : options.input_path;
  const std::string output_path = temporary_path("output");
  const std::string errors_path = temporary_path("errors");
  if (options.input_path.empty()) {
    std::ofstream file(input_path, std::ios::binary);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::vector<std::string> arguments = options.arguments;
  if (arguments.empty() && !options.empty_argument_vector) arguments.push_back(program);
  std::string executable = program;
  // Arguments {"x", "-p"} become {emulator, "-0", "x", program, "-p"}: the name moves behind -0
  // and the rest follow the program's path.
  if (under_emulator() && (program == overstrike_program() || program == plain_program())) {
    // The emulator runs the program with the invocation name given by its -0 option.
    std::vector<std::string> emulated = {
        emulator, "-0", arguments.empty() ? "" : arguments[0], program};
    if (!arguments.empty()) emulated.insert(emulated.end(), arguments.begin() + 1, arguments.end());
    arguments = std::move(emulated);
    executable = emulator;
  }
  // These pointers lead into the strings of `arguments`, which must stay unchanged until the
  // spawn.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  add_stream(&actions, 0, options.input, input_path, O_RDONLY);
  add_stream(&actions, 1, options.output, output_path, O_WRONLY | O_CREAT | O_TRUNC);
  posix_spawn_file_actions_addopen(
      &actions, 2, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (spawned != 0) throw std::runtime_error("cannot run " + executable);

  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  program_run run;
  // A child ended by a signal has no exit status and gives -1.
  run.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  // Unless the output setup is normal, no output file was made and this is empty.
  run.output = read_file(output_path);
  run.errors = read_file(errors_path);
  // An input file named by the caller is left in place.
  if (options.input_path.empty()) std::remove(input_path.c_str());
  std::remove(output_path.c_str());
  std::remove(errors_path.c_str());
  return run;
}

bool under_emulator() {
  return !emulator.empty();
}

std::string overstrike_program() {
  return GUIDEPRINT_BINARY;
}
std::string plain_program() {
  return GUIDEPRINT_PLAIN_BINARY;
}

}  // namespace guideprint::test_support
