#include "pdf/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace guideprint::pdf {

namespace {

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

/// The temporary file that a signal must not leave behind, as a C string the handler can use.
char pending_temporary[PATH_MAX + 1];

/// Removes the temporary file and ends the program, as the signal would have (status 128 + its
/// number). Only calls that are safe in a signal handler.
extern "C" void remove_temporary_and_exit(int signal_number) {
  if (pending_temporary[0] != '\0') ::unlink(pending_temporary);
  ::_exit(128 + signal_number);
}

/// While `path` is the temporary file, an interrupt, a hang-up or a termination removes it.
void remove_on_signal(const std::string& path) {
  if (path.size() >= sizeof pending_temporary) return;
  std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_exit;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

/// The temporary file is gone or in place: signals act as before.
void forget_temporary() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, SIG_DFL);
  pending_temporary[0] = '\0';
}

}  // namespace

output_file::~output_file() {
  if (descriptor_ > 1) ::close(descriptor_);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forget_temporary();
  }
}

int output_file::open(const std::string& path) {
  if (path == "-") {
    descriptor_ = 1;
  } else {
    const std::string file = resolved(path);
    if (file.empty()) return errno;
    struct stat status;
    const bool exists = ::stat(file.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && !S_ISREG(status.st_mode)) {
      // A device or a FIFO is written as it is: it cannot be replaced.
      descriptor_ = ::open(file.c_str(), O_WRONLY | O_TRUNC);
      if (descriptor_ < 0) return errno;
    } else {
      const std::size_t slash = file.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
      const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
      std::string pattern = folder + "." + name + ".XXXXXX";
      descriptor_ = ::mkstemp(pattern.data());
      if (descriptor_ < 0) return errno;
      temporary_ = pattern;
      remove_on_signal(temporary_);
      target_ = file;
      if (::fchmod(descriptor_, exists ? status.st_mode & 07777 : new_file_mode()) != 0) {
        return errno;
      }
    }
  }
  sink_ = std::make_unique<descriptor_sink>(descriptor_);
  return 0;
}

int output_file::finish() {
  // A file put in place must hold its bytes even if the system stops right after.
  const bool synced = temporary_.empty() || ::fsync(descriptor_) == 0;
  const int sync_error = synced ? 0 : errno;
  descriptor_ = -1;
  const int close_error = sink_->close();
  if (sync_error != 0) return sync_error;
  if (close_error != 0) return close_error;
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    temporary_.clear();
    forget_temporary();
  }
  return 0;
}

}  // namespace guideprint::pdf
