#include "pdf/output_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace guideprint::pdf {

namespace {

std::ptrdiff_t system_write(int descriptor, const char* data, std::size_t size) {
  return ::write(descriptor, data, size);
}

/// The permissions a new file gets: 0666 less the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

/// Whether the default action of `signal_number` ends the process: every signal but those
/// that stop it, continue it or are ignored by default, and the two that cannot be caught.
/// Among them SIGXFSZ, which the program ignores itself, so that it stays ignored.
bool ends_the_process(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return false;
    default: return true;
  }
}

/// The dispositions the program found for the signals, and whether it replaced each one (not
/// where it found it ignored), by signal number.
struct sigaction found_actions[NSIG];
bool caught[NSIG];
bool signals_caught = false;  // the removal signals are this program's now

/// The temporary file that a signal must not leave behind, and the file the run made at the
/// name it was given (empty until the PDF is put in its place), as C strings the handler can
/// use.
char pending_temporary[PATH_MAX + 1];
char pending_created[PATH_MAX + 1];

/// Removes the temporary file, puts back the disposition found for the signal and raises it
/// again: it ends the program once this handler returns (a fault, as SIGSEGV, happens again
/// under the default action). Only calls that are safe in a signal handler.
extern "C" void remove_temporary_and_end(int signal_number) {
  remove_temporary_now();
  if (signal_number > 0 && signal_number < NSIG) {
    ::sigaction(signal_number, &found_actions[signal_number], nullptr);
  }
  ::raise(signal_number);
}

/// The signals that would remove the temporary file: those that can be caught and whose
/// default ends the process. The real-time signals the C library keeps for itself, below
/// SIGRTMIN, are left alone.
sigset_t removal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const bool library_own = signal_number > SIGSYS && signal_number < SIGRTMIN;
    if (!library_own && ends_the_process(signal_number)) sigaddset(&set, signal_number);
  }
  return set;
}

/// From now on the removal signals remove the temporary file, except those found ignored.
void catch_removal_signals() {
  if (signals_caught) return;
  signals_caught = true;
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_mask = removal_set();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    caught[signal_number] = false;
    if (sigismember(&action.sa_mask, signal_number) != 1) continue;
    if (::sigaction(signal_number, nullptr, &found_actions[signal_number]) != 0) continue;
    if (found_actions[signal_number].sa_handler == SIG_IGN) continue;
    caught[signal_number] = ::sigaction(signal_number, &action, nullptr) == 0;
  }
}

/// The temporary file is gone or in place: the signals act as they did before.
void release_removal_signals() {
  signals_caught = false;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (caught[signal_number]) ::sigaction(signal_number, &found_actions[signal_number], nullptr);
    caught[signal_number] = false;
  }
  pending_temporary[0] = '\0';
  pending_created[0] = '\0';
}

/// Makes a file by `make`, which returns its descriptor or -1, with the signals that would
/// remove it held back until its name is kept in `pending` (for the handler), so that none
/// can leave it behind. Returns its descriptor, or -1 with errno set.
template <typename Make>
int make_removable(const std::string& name, char (&pending)[PATH_MAX + 1], Make make) {
  if (name.size() >= sizeof pending) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const sigset_t held = removal_set();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  const bool caught_before = signals_caught;
  catch_removal_signals();
  const int descriptor = make();
  const int error = errno;
  if (descriptor >= 0) {
    std::memcpy(pending, name.c_str(), name.size() + 1);
  } else if (!caught_before) {
    release_removal_signals();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return descriptor;
}

/// Makes the temporary file of `pattern` (ending in XXXXXX), as make_removable says.
int make_temporary(std::string& pattern) {
  return make_removable(pattern, pending_temporary, [&] { return ::mkstemp(pattern.data()); });
}

/// The flags `path` is opened with as the shell's > opens it, less the cut: its old bytes stay
/// until the PDF is whole.
constexpr int output_flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;

/// The file open as `descriptor`, by the name the kernel has for it; empty where it has none
/// (no /proc, a file no longer named).
std::string opened_name(int descriptor) {
  char name[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t size = ::readlink(link.c_str(), name, sizeof name);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof name || name[0] != '/') return {};
  return std::string(name, static_cast<std::size_t>(size));
}

/// The longest part of the target's name that the temporary file's name repeats: with its dot
/// and suffix it stays within every file system's limit.
constexpr std::size_t temporary_name_part = 200;

/// The names of the extended attributes of the file open as `descriptor`, listed by `list_names`,
/// or nothing when they cannot be listed (a file system without any lists none).
std::optional<std::vector<std::string>> attribute_names(int descriptor,
                                                        ssize_t (*list_names)(int, char*, size_t)) {
  std::vector<char> list(1024);
  for (;;) {
    const ssize_t size = list_names(descriptor, list.data(), list.size());
    if (size >= 0) {
      std::vector<std::string> names;
      for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
      }
      return names;
    }
    if (errno == ENOTSUP) return std::vector<std::string>{};
    if (errno != ERANGE) return std::nullopt;
    list.resize(2 * list.size());
  }
}

/// Gives the file open as `to` the extended attributes of the file open as `from`, its access
/// ACL among them, and none that `from` lacks. Returns false, errno set, where one cannot be
/// kept so (an attribute the user may not read or set).
bool copy_attributes(int from, int to, const file_calls& calls) {
  const auto wanted = attribute_names(from, calls.flistxattr);
  const auto found = attribute_names(to, calls.flistxattr);
  if (!wanted || !found) return false;
  for (const std::string& name : *found) {
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  std::vector<char> value;
  for (const std::string& name : *wanted) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size) + 1);
    const ssize_t read = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (read < 0 ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(read), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

void remove_temporary_now() {
  if (pending_temporary[0] != '\0') ::unlink(pending_temporary);
  if (pending_created[0] != '\0') ::unlink(pending_created);
}

const file_calls system_file_calls = {
    {system_write, ::close}, ::fsync, ::ftruncate, ::fchown, ::rename, ::fallocate, ::flistxattr};

/// Writes the file in place: its old bytes stay whole until the room for the whole PDF is
/// sure, then the PDF is written over them from the start and the file cut to its length.
class output_file::in_place_sink final : public byte_sink {
 public:
  in_place_sink(int descriptor, const file_calls& calls)
      : descriptor_(descriptor), calls_(calls), stream_(descriptor, calls.stream) {}
  int reserve(std::uint64_t size) override {
    if (const int error = within_size_limit(size)) return error;
    // Blocks for the whole PDF, the file's length as it is: a full disk fails here.
    if (calls_.fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    return room_on_disk(size);
  }
  int write(const char* data, std::size_t size) override {
    written_ += size;
    return stream_.write(data, size);
  }
  int close() override { return stream_.close(); }
  /// Cuts the file to what was written. Returns 0, or the errno value of the failure.
  int cut() { return calls_.ftruncate(descriptor_, static_cast<off_t>(written_)) == 0 ? 0 : errno; }

 private:
  /// EFBIG where `size` bytes pass the process's file size limit (ulimit -f), else 0.
  static int within_size_limit(std::uint64_t size) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return size > limit.rlim_cur ? EFBIG : 0;
  }
  /// Where blocks cannot be reserved, ENOSPC where the file system lacks the room that `size`
  /// bytes need beyond the file's own blocks, else 0.
  int room_on_disk(std::uint64_t size) const {
    struct stat file;
    struct statvfs disk;
    if (::fstat(descriptor_, &file) != 0 || ::fstatvfs(descriptor_, &disk) != 0) return 0;
    const std::uint64_t held = static_cast<std::uint64_t>(file.st_blocks) * 512;
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    return size > held && size - held > free ? ENOSPC : 0;
  }

  int descriptor_;
  const file_calls& calls_;
  descriptor_sink stream_;
  std::uint64_t written_ = 0;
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
  if (!temporary_.empty() || !created_.empty()) discard_temporary();
}

void output_file::discard_temporary() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  // The file this run made at the given name goes too, where it is still the one it made.
  struct stat now;
  if (!created_.empty() && ::lstat(created_.c_str(), &now) == 0 &&
      now.st_dev == created_status_.st_dev && now.st_ino == created_status_.st_ino) {
    ::unlink(created_.c_str());
  }
  release_removal_signals();
  temporary_.clear();
  created_.clear();
}

bool output_file::open_replacement(const std::string& file,
                                   const struct stat* existing,
                                   int existing_descriptor) {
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
  // The mode first: its group bits are the mask of the ACL copied after it.
  kept =
      kept && ::fchmod(descriptor, mode) == 0 &&
      (existing == nullptr || copy_attributes(existing_descriptor, descriptor, calls_)) &&
      ::fstat(descriptor, &made) == 0 && (made.st_mode & 07777) == mode &&
      (existing == nullptr || (made.st_uid == existing->st_uid && made.st_gid == existing->st_gid));
  if (!kept) {
    const int error = errno;
    ::close(descriptor);
    descriptor_ = -1;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    pending_temporary[0] = '\0';
    if (created_.empty()) release_removal_signals();
    errno = error != 0 ? error : EPERM;
    return false;
  }
  target_ = file;
  mode_ = mode;
  way_ = output_way::replacement;
  sink_ = std::make_unique<descriptor_sink>(descriptor, calls_.stream);
  return true;
}

int output_file::open_regular(int in_place, const struct stat& status) {
  // Another name for the file would lose it to a replacement, and one the kernel cannot name
  // (deleted, no /proc) has no folder to put a replacement in.
  const std::string file = status.st_nlink == 1 ? opened_name(in_place) : std::string();
  if (!file.empty() && open_replacement(file, &status, in_place)) {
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
  // Opened as the shell's > opens it, so that the kernel's protections apply as they do to it
  // (another user's link, file or FIFO in a sticky folder), with what it refuses refused: a
  // name ending in "/", a folder, a missing folder. A file made here is known by O_EXCL.
  bool made = true;
  int descriptor = make_removable(
      path, pending_created, [&] { return ::open(path.c_str(), output_flags | O_EXCL, 0666); });
  if (descriptor < 0 && errno == EEXIST) {
    made = false;
    descriptor = ::open(path.c_str(), output_flags, 0666);
  }
  if (descriptor < 0) return errno;
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  if (made) {
    created_ = path;
    created_status_ = status;
  }
  // What is not a regular file (a device, a FIFO, a descriptor's name such as /dev/stdout) is
  // written as it is, as the shell's > would: it cannot be replaced.
  if (!S_ISREG(status.st_mode)) {
    descriptor_ = descriptor;
    way_ = output_way::direct;
    sink_ = std::make_unique<descriptor_sink>(descriptor_, calls_.stream);
    return 0;
  }
  return open_regular(descriptor, status);
}

int output_file::finish() {
  int error = way_ == output_way::in_place ? static_cast<in_place_sink&>(*sink_).cut() : 0;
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
  }
  created_.clear();
  release_removal_signals();
  return 0;
}

}  // namespace guideprint::pdf
