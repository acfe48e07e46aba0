#pragma once

// Where the PDF goes: standard output, a device or FIFO written directly, or a regular file
// replaced whole, so that a failure never leaves a partial file behind.

#include <memory>
#include <string>

#include "print/dos_output.h"

namespace guideprint::pdf {

/// The output file, open for writing. A regular file (or the file a symbolic link names) is
/// written to a temporary file in its folder, which replaces it only when it is whole, with
/// the permissions the file had (or those a new file gets). An interrupt, a hang-up or a
/// termination meanwhile removes the temporary file. One output file at a time.
class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  /// Removes the temporary file unless finish() succeeded.
  ~output_file();

  /// Opens `path` ("-": standard output). Returns 0, or the errno value of the failure.
  int open(const std::string& path);
  /// Where the bytes go: checked writes, short and interrupted ones retried.
  byte_sink& sink() { return *sink_; }
  /// Closes the file and puts it in place. Returns 0, or the errno value of the failure.
  int finish();

 private:
  int descriptor_ = -1;
  std::string target_;     // the file replaced, when written through a temporary file
  std::string temporary_;  // the temporary file, until it is renamed
  std::unique_ptr<descriptor_sink> sink_;
};

}  // namespace guideprint::pdf
