#pragma once

// A guide's file, or any file a link names: opened only to be read, read whole or in part, and
// told apart as a guide, a text, or neither.

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace guideprint::pdf {

/// Whether `a` and `b` are the same regular file, by whatever names: only regular files count,
/// as a device may be read and written at once.
bool same_file(const struct stat& a, const struct stat& b);

/// A file, or standard input, open for reading.
class guide_file {
 public:
  guide_file() = default;
  guide_file(const guide_file&) = delete;
  guide_file& operator=(const guide_file&) = delete;
  ~guide_file();

  /// Opens `path` ("-": standard input). Returns 0, or the errno value of the failure (a
  /// missing file, no permission).
  int open(const std::string& path);
  /// Takes `descriptor`, a file opened to be read, whose status is `status`.
  void adopt(int descriptor, const struct stat& status);
  /// What the open file is (its device and inode tell an output that would overwrite it); all
  /// zero when that cannot be told.
  const struct stat& status() const { return status_; }
  /// The open file's descriptor, -1 for none.
  int descriptor() const { return descriptor_; }
  /// Reads the whole file into `bytes`, which holds no more room than the file's bytes once
  /// read. Returns 0, or the errno value of the failure (a folder, a failed read).
  int read_all(std::string& bytes);
  /// read_all for a file taken for a text, a piece at a time: stops with EILSEQ, `bytes`
  /// emptied, as soon as what it has read no longer reads as text (a NUL, or more than 1 %
  /// stray control bytes), so that holes or a program after its first bytes are never read
  /// whole.
  int read_text(std::string& bytes);
  /// Reads the first `size` bytes of the file, or all it has when fewer, into `bytes`. Returns
  /// 0, or the errno value of the failure.
  int read_start(std::string& bytes, std::size_t size);

 private:
  int descriptor_ = -1;
  struct stat status_ {};
};

/// What a file that a link names is, told from its first bytes, as a viewer tells it.
enum class file_kind {
  guide,    // its first line that is not empty is "@database", in any case
  text,     // no NUL, and at most 1 % control bytes other than tab, CR, LF, FF and ESC
  picture,  // IFF ILBM, PNG, JPEG or GIF by its first bytes (picture_kind_of), whatever it holds
  other,    // a sound, a program: nothing to print
};

/// How much of a file kind_of looks at.
inline constexpr std::size_t kind_sample = 64 * 1024;

/// The kind of a file whose first bytes (up to kind_sample of them) are `start`.
file_kind kind_of(std::string_view start);

}  // namespace guideprint::pdf
