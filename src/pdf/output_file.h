#pragma once

// Where the PDF goes: standard output, a device or FIFO written directly, or a regular file.
// The name is opened as the shell's > opens it, so that the kernel refuses what it refuses the
// shell (another user's link, file or FIFO in a sticky folder), and the file is never treated
// worse: replaced whole through a temporary file in the folder of the file opened where that
// keeps its owner, group and mode, otherwise written in place, cut to the finished PDF's
// length only once it is written. A file the run made is removed again where the run fails.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "print/dos_output.h"

namespace guideprint::pdf {

/// The system calls an output_file makes besides open; tests put in their own to make each
/// fail.
struct file_calls {
  output_calls stream;  // write and close
  int (*fsync)(int descriptor);
  int (*ftruncate)(int descriptor, off_t size);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*rename)(const char* from, const char* to);
  int (*fallocate)(int descriptor, int mode, off_t offset, off_t length);
  ssize_t (*flistxattr)(int descriptor, char* names, size_t size);
};

/// The system's own calls.
extern const file_calls system_file_calls;

/// How the output file is written.
enum class output_way {
  standard_output,  // descriptor 1, as it is
  direct,           // a device or a FIFO, opened and written
  replacement,      // a temporary file in the target's folder, renamed over it when whole
  in_place,         // the file itself, truncated when the first byte goes out
};

/// Whether `path` ("-": standard output) names the file `guide` (the same file through any
/// path or link). Only regular files count: a device may be read and written at once.
bool names_same_file(const std::string& path, const struct stat& guide);

/// Removes at once the temporary file that the open output file is being written to, if there
/// is one: for a run that must end where it stands. Only calls that are safe in a signal
/// handler.
void remove_temporary_now();

/// The output file, open for writing. While a temporary file exists, an interrupt, a hang-up or
/// a termination removes it and then ends the program as the signal would (a disposition
/// inherited as ignored stays so); dispositions are put back as found. One output file at a
/// time.
class output_file {
 public:
  explicit output_file(const file_calls& calls = system_file_calls) : calls_(calls) {}
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  /// Removes the temporary file unless finish() succeeded.
  ~output_file();

  /// Opens `path` ("-": standard output), failing as the shell's > would (a file the user may
  /// not write, a missing folder, a name ending in "/", the kernel's protections of sticky
  /// folders). Returns 0, or the errno value of the failure.
  int open(const std::string& path);
  /// Where the bytes go: checked writes, short and interrupted ones retried.
  byte_sink& sink() { return *sink_; }
  /// Syncs a regular file, closes it and puts it in place. Returns 0, or the errno value of the
  /// first failure.
  int finish();

  output_way way() const { return way_; }

 private:
  class in_place_sink;
  int open_regular(int in_place, const struct stat& status);
  bool open_replacement(const std::string& file,
                        const struct stat* existing,
                        int existing_descriptor);
  void discard_temporary();

  const file_calls& calls_;
  output_way way_ = output_way::standard_output;
  int descriptor_ = -1;
  std::string target_;     // the file replaced, when written through a temporary file
  std::string temporary_;  // the temporary file, until it is renamed
  std::string created_;    // the file made at the name given, until the PDF is in place
  struct stat created_status_ {};
  mode_t mode_ = 0;  // the replacement's permissions
  std::unique_ptr<byte_sink> sink_;
};

}  // namespace guideprint::pdf
