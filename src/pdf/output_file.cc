#include "pdf/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

namespace guideprint::pdf {

namespace {

std::ptrdiff_t system_write(int descriptor, const char* data, std::size_t size) {
  return ::write(descriptor, data, size);
}

/// The file that `path` names, symbolic links followed (a link to a file not yet made names
/// that file). Empty, with errno set, when it cannot be told.
std::string resolved(const std::string& path) {
  std::string current = path;
  for (int links = 0; links < 40; ++links) {
    struct stat status;
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(current.c_str(), target, sizeof target - 1);
    if (size < 0) return {};
    const std::string named(target, static_cast<std::size_t>(size));
    const std::size_t slash = current.rfind('/');
    current = named.starts_with('/') || slash == std::string::npos
                  ? named
                  : current.substr(0, slash + 1) + named;
  }
  errno = ELOOP;
  return {};
}

/// The permissions a new file gets: 0666 less the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

/// The signals that must not leave a temporary file behind, the dispositions the program found
/// for them, and whether it replaced each one (not when it found it ignored).
constexpr int removal_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction found_actions[std::size(removal_signals)];
bool caught[std::size(removal_signals)];

/// The temporary file that a signal must not leave behind, as a C string the handler can use.
char pending_temporary[PATH_MAX + 1];

/// Removes the temporary file, puts back the disposition found for the signal and raises it
/// again: it ends the program once this handler returns. Only calls that are safe in a signal
/// handler.
extern "C" void remove_temporary_and_end(int signal_number) {
  remove_temporary_now();
  for (std::size_t i = 0; i < std::size(removal_signals); ++i) {
    if (removal_signals[i] == signal_number) ::sigaction(signal_number, &found_actions[i], nullptr);
  }
  ::raise(signal_number);
}

/// The removal signals as a set.
sigset_t removal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : removal_signals) sigaddset(&set, signal_number);
  return set;
}

/// From now on the removal signals remove the temporary file, except those found ignored.
void catch_removal_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_mask = removal_set();
  for (std::size_t i = 0; i < std::size(removal_signals); ++i) {
    ::sigaction(removal_signals[i], nullptr, &found_actions[i]);
    caught[i] = found_actions[i].sa_handler != SIG_IGN;
    if (caught[i]) ::sigaction(removal_signals[i], &action, nullptr);
  }
}

/// The temporary file is gone or in place: the signals act as they did before.
void release_removal_signals() {
  for (std::size_t i = 0; i < std::size(removal_signals); ++i) {
    if (caught[i]) ::sigaction(removal_signals[i], &found_actions[i], nullptr);
    caught[i] = false;
  }
  pending_temporary[0] = '\0';
}

/// Makes the temporary file of `pattern` (ending in XXXXXX) with the signals that would remove
/// it held back until it is known, so that none can leave it behind. Returns its descriptor,
/// or -1 with errno set.
int make_temporary(std::string& pattern) {
  const sigset_t held = removal_set();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  catch_removal_signals();
  const int descriptor = ::mkstemp(pattern.data());
  const int error = errno;
  if (descriptor >= 0) {
    std::memcpy(pending_temporary, pattern.c_str(), pattern.size() + 1);
  } else {
    release_removal_signals();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return descriptor;
}

/// The longest part of the target's name that the temporary file's name repeats: with its dot
/// and suffix it stays within every file system's limit.
constexpr std::size_t temporary_name_part = 200;

}  // namespace

void remove_temporary_now() {
  if (pending_temporary[0] != '\0') ::unlink(pending_temporary);
}

const file_calls system_file_calls = {
    {system_write, ::close}, ::fsync, ::ftruncate, ::fchown, ::rename};

/// Writes the file in place: it is truncated when the first byte goes out, so that a failure
/// before that leaves it as it was.
class output_file::in_place_sink final : public byte_sink {
 public:
  in_place_sink(int descriptor, const file_calls& calls)
      : descriptor_(descriptor), calls_(calls), stream_(descriptor, calls.stream) {}
  int write(const char* data, std::size_t size) override {
    if (const int error = truncate()) return error;
    return stream_.write(data, size);
  }
  int close() override { return stream_.close(); }
  /// Empties the file, once. Returns 0, or the errno value of the failure.
  int truncate() {
    if (truncated_) return 0;
    if (calls_.ftruncate(descriptor_, 0) != 0) return errno;
    truncated_ = true;
    return 0;
  }

 private:
  int descriptor_;
  const file_calls& calls_;
  descriptor_sink stream_;
  bool truncated_ = false;
};

bool names_same_file(const std::string& path, const struct stat& guide) {
  if (!S_ISREG(guide.st_mode)) return false;
  struct stat output;
  const int found = path == "-" ? ::fstat(1, &output) : ::stat(path.c_str(), &output);
  return found == 0 && S_ISREG(output.st_mode) && output.st_dev == guide.st_dev &&
         output.st_ino == guide.st_ino;
}

output_file::~output_file() {
  if (descriptor_ > 1) ::close(descriptor_);
  if (!temporary_.empty()) discard_temporary();
}

void output_file::discard_temporary() {
  ::unlink(temporary_.c_str());
  release_removal_signals();
  temporary_.clear();
}

bool output_file::open_replacement(const std::string& file, const struct stat* existing) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string pattern = folder + "." + name.substr(0, temporary_name_part) + ".XXXXXX";
  if (pattern.size() >= sizeof pending_temporary) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int descriptor = make_temporary(pattern);
  if (descriptor < 0) return false;
  descriptor_ = descriptor;
  temporary_ = pattern;
  // The replacement keeps the owner, the group and all twelve bits of the mode, or is not made:
  // the mode is tried now and set again when the file is written.
  const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : new_file_mode();
  struct stat made;
  bool kept = ::fstat(descriptor, &made) == 0;
  if (kept && existing != nullptr &&
      (made.st_uid != existing->st_uid || made.st_gid != existing->st_gid)) {
    kept = calls_.fchown(descriptor, existing->st_uid, existing->st_gid) == 0;
  }
  kept =
      kept && ::fchmod(descriptor, mode) == 0 && ::fstat(descriptor, &made) == 0 &&
      (made.st_mode & 07777) == mode &&
      (existing == nullptr || (made.st_uid == existing->st_uid && made.st_gid == existing->st_gid));
  if (!kept) {
    const int error = errno;
    ::close(descriptor);
    descriptor_ = -1;
    discard_temporary();
    errno = error != 0 ? error : EPERM;
    return false;
  }
  target_ = file;
  mode_ = mode;
  way_ = output_way::replacement;
  sink_ = std::make_unique<descriptor_sink>(descriptor, calls_.stream);
  return true;
}

int output_file::open_regular(const std::string& file, const struct stat& status) {
  // The file must be writable as it is, as for the shell's >; opening it changes nothing.
  const int in_place = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (in_place < 0) return errno;
  // Another name for the file would lose it to a replacement.
  if (status.st_nlink == 1 && open_replacement(file, &status)) {
    ::close(in_place);
    return 0;
  }
  way_ = output_way::in_place;
  descriptor_ = in_place;
  sink_ = std::make_unique<in_place_sink>(in_place, calls_);
  return 0;
}

int output_file::open(const std::string& path) {
  if (path == "-") {
    way_ = output_way::standard_output;
    descriptor_ = 1;
    sink_ = std::make_unique<descriptor_sink>(1, calls_.stream);
    return 0;
  }
  const std::string file = resolved(path);
  if (file.empty()) return errno;
  struct stat status;
  if (::stat(file.c_str(), &status) != 0) {
    if (errno != ENOENT) return errno;
    return open_replacement(file, nullptr) ? 0 : errno;
  }
  if (S_ISREG(status.st_mode)) return open_regular(file, status);
  // A device or a FIFO is written as it is: it cannot be replaced.
  descriptor_ = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  way_ = output_way::direct;
  sink_ = std::make_unique<descriptor_sink>(descriptor_, calls_.stream);
  return 0;
}

int output_file::finish() {
  int error = way_ == output_way::in_place ? static_cast<in_place_sink&>(*sink_).truncate() : 0;
  // Writing clears the set-user-ID and set-group-ID bits of a file that the program may not
  // give them to itself: the replacement gets its mode once it is written.
  if (way_ == output_way::replacement && ::fchmod(descriptor_, mode_) != 0) error = errno;
  // A file put in place must hold its bytes even if the system stops right after.
  const bool regular = way_ == output_way::replacement || way_ == output_way::in_place;
  if (error == 0 && regular && calls_.fsync(descriptor_) != 0) error = errno;
  descriptor_ = -1;
  const int close_error = sink_->close();
  if (error == 0) error = close_error;
  if (error != 0) return error;
  if (way_ == output_way::replacement) {
    if (calls_.rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    temporary_.clear();
    release_removal_signals();
  }
  return 0;
}

}  // namespace guideprint::pdf
