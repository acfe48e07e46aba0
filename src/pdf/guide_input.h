#pragma once

#include <sys/stat.h>

#include <string>

namespace guideprint::pdf {

/// The guide, open for reading: a file, or standard input.
class guide_file {
 public:
  guide_file() = default;
  guide_file(const guide_file&) = delete;
  guide_file& operator=(const guide_file&) = delete;
  ~guide_file();

  /// Opens `path` ("-": standard input). Returns 0, or the errno value of the failure (a
  /// missing file, no permission).
  int open(const std::string& path);
  /// What the open file is (its device and inode tell an output that would overwrite it); all
  /// zero when that cannot be told.
  const struct stat& status() const { return status_; }
  /// Reads the whole guide into `bytes`. Returns 0, or the errno value of the failure (a
  /// folder, a failed read).
  int read_all(std::string& bytes);
  /// Reads the first `size` bytes of the guide, or all it has when fewer, into `bytes`. Returns
  /// 0, or the errno value of the failure.
  int read_start(std::string& bytes, std::size_t size);

 private:
  int descriptor_ = -1;
  struct stat status_ {};
};

}  // namespace guideprint::pdf
