#include "pdf/package_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "guide/commands.h"
#include "pdf/amiga_paths.h"

namespace guideprint::pdf {

namespace {

/// A descriptor of the folder `path` to open files beneath, or -1.
int open_folder(const std::string& path) {
  return path.empty() ? -1 : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

/// Flags for a file opened to be read: never a controlling terminal, never a wait on a FIFO.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

/// Opens `relative`, a path without symbolic links, beneath the folder `folder` with the
/// kernel's check that resolving it stays there and meets no link; ENOSYS where the kernel
/// has no openat2.
int open_beneath(int folder, const std::string& relative) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = read_flags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long opened = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  return opened < 0 ? -1 : static_cast<int>(opened);
#else
  (void)folder;
  (void)relative;
  errno = ENOSYS;
  return -1;
#endif
}

/// `folder` (absolute) with `name` added.
std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

/// Whether the absolute `path` is `folder` or lies below it.
bool lies_in(std::string_view path, std::string_view folder) {
  // Every path starts with an empty `folder`, so callers must rule that out first. The slash check
  // keeps "/a/bc" out of "/a/b".
  if (folder == "/") return path.starts_with('/');
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

/// `path` with every symbolic link resolved; empty where that cannot be told.
std::string real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string with_real_folder(const std::string& path) {
  const std::string folder = real_path(std::string(folder_of(path)));
  if (folder.empty()) return path;
  return folder == "/" ? "/" + std::string(file_name_of(path))
                       : folder + "/" + std::string(file_name_of(path));
}

int open_beneath_by_names(int folder, const std::string& relative) {
  int at = folder;
  const std::vector<std::string_view> names = names_of(relative);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    const bool last = i + 1 == names.size();
    if (names[i] == "..") errno = EXDEV;
    const int next = names[i] == ".."
                         ? -1
                         : ::openat(at,
                                    std::string(names[i]).c_str(),
                                    last ? read_flags | O_NOFOLLOW
                                         : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    struct stat link;
    if (next < 0 && error == ENOTDIR && !last &&
        ::fstatat(at, std::string(names[i]).c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      error = ELOOP;  // a folder's name that is a link
    }
    if (at != folder) ::close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
  }
  return at == folder ? ::openat(folder, ".", read_flags) : at;
}

package_bounds bounds_for(std::string_view first_folder, std::string_view root) {
  if (!root.empty()) return {std::string(root), std::string(root)};
  const std::string folder(first_folder);
  const std::string above(folder_of(folder));
  // The wider bound is never widened to "/": where the folder above is the root, both bounds are
  // the first folder.
  return {folder, above == "/" || folder == "/" ? folder : above};
}

package_disk::package_disk(package_bounds bounds)
    : bounds_(std::move(bounds)),
      real_folder_(real_path(bounds_.folder)),
      real_wider_(real_path(bounds_.wider)),
      folder_descriptor_(open_folder(real_folder_)),
      wider_descriptor_(open_folder(real_wider_)) {}

owned_descriptor& owned_descriptor::operator=(owned_descriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

owned_descriptor::~owned_descriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

const package_disk::listing& package_disk::listing_of(const std::string& folder) {
  const auto known = listing_of_path_.find(folder);
  if (known != listing_of_path_.end()) return listings_[known->second];
  // A folder reached by another path (a link to it, to ".") is the one already read.
  DIR* entries = ::opendir(folder.c_str());
  struct stat status;
  const bool there = entries != nullptr && ::fstat(::dirfd(entries), &status) == 0;
  if (there) {
    const auto same = listing_of_folder_.find({status.st_dev, status.st_ino});
    if (same != listing_of_folder_.end()) {
      ::closedir(entries);
      listing_of_path_.emplace(folder, same->second);
      return listings_[same->second];
    }
  }
  const std::size_t index = listings_.size();
  listing& names = listings_.emplace_back();
  listing_of_path_.emplace(folder, index);
  if (there) listing_of_folder_.emplace(std::pair{status.st_dev, status.st_ino}, index);
  ++folders_read_;
  if (entries != nullptr) {
    while (const dirent* found = ::readdir(entries)) {
      const std::string_view name = found->d_name;
      if (name == "." || name == "..") continue;
      const bool may_be_link = found->d_type == DT_LNK || found->d_type == DT_UNKNOWN;
      names[ascii_lowered(name)].push_back({std::string(name), may_be_link});
    }
    ::closedir(entries);
  }
  for (auto& [lowered, spellings] : names) std::sort(spellings.begin(), spellings.end());
  return names;
}

std::string package_disk::entry_in_any_case(const std::string& folder, std::string_view name) {
  bool may_be_link = false;
  return entry_in_any_case(folder, name, may_be_link);
}

std::string package_disk::entry_in_any_case(const std::string& folder,
                                            std::string_view name,
                                            bool& may_be_link) {
  const listing& names = listing_of(folder);
  const auto found = names.find(ascii_lowered(name));
  if (found == names.end()) return {};
  const std::vector<entry>& spellings = found->second;
  const auto exact = std::find_if(
      spellings.begin(), spellings.end(), [name](const entry& e) { return e.name == name; });
  const entry& taken = exact != spellings.end() ? *exact : spellings.front();
  may_be_link = taken.may_be_link;
  return taken.name;
}

std::string package_disk::on_disk(const std::string& candidate,
                                  const std::string& inside,
                                  bool& through_link) {
  through_link = false;
  if (candidate.size() <= inside.size()) return inside;
  // The folder as found before (a deep package's files each stand one folder below the last
  // one found), then the file's own name in it: each lookup costs its own names, not all the
  // folders' above it again.
  const std::string key = inside + '\0' + std::string(folder_of(candidate));
  const auto known = folders_found_.find(key);
  std::string folder;
  if (known != folders_found_.end()) {
    folder = known->second.first;
    through_link = known->second.second;
  } else {
    folder = on_disk(std::string(folder_of(candidate)), inside, through_link);
    folders_found_.emplace(key, std::pair{folder, through_link});
  }
  if (folder.empty()) return {};
  const std::string_view name = file_name_of(candidate);
  if (name.empty()) return folder;  // a trailing "/" names no more
  bool link = false;
  const std::string entry = entry_in_any_case(folder, name, link);
  if (entry.empty()) return {};
  through_link = through_link || link;
  return joined(folder, entry);
}

disk_lookup package_disk::find(std::string_view file,
                               std::string_view from_folder,
                               std::string_view first_folder) {
  const bool climbing = climbs_out(file);
  const std::string& inside = climbing ? bounds_.wider : bounds_.folder;
  const std::string& real_inside = climbing ? real_wider_ : real_folder_;
  bool any_inside = false;   // a candidate the package holds, on disk or not
  bool led_out = false;      // a file found that a symbolic link puts outside
  bool not_regular = false;  // a folder, FIFO or device found inside
  for (const std::string& candidate : candidate_paths(file, from_folder, first_folder)) {
    if (!lies_in(candidate, inside)) continue;
    any_inside = true;
    bool through_link = true;
    const std::string path = on_disk(candidate, inside, through_link);
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0) continue;
    // A symbolic link on the way may lead anywhere: what counts is where the file really is.
    // Without one, the path from the real folder is the real path (resolving it would cost a
    // look at each of its names, and a deep package many).
    const bool real_bound = inside == real_inside;
    const std::string real = through_link || !real_bound ? real_path(path) : path;
    if (real.empty() || real_inside.empty() || !lies_in(real, real_inside)) {
      led_out = true;
      continue;
    }
    if (!S_ISREG(status.st_mode)) {
      not_regular = true;
      continue;
    }
    found_.emplace(path,
                   found_file{climbing, through_link || !real_bound, status.st_dev, status.st_ino});
    return {disk_outcome::found, path};
  }
  if (led_out || !any_inside) return {disk_outcome::outside, {}};
  return {not_regular ? disk_outcome::not_regular : disk_outcome::missing, {}};
}

opened_file package_disk::open_found(const std::string& path) const {
  const auto known = found_.find(path);
  if (known == found_.end()) return {open_outcome::missing};
  const found_file& found = known->second;
  const int folder = found.wider ? wider_descriptor_.get() : folder_descriptor_.get();
  const std::string& inside = found.wider ? real_wider_ : real_folder_;
  // The file by its path without links, as it is now, opened so that no link put on the way
  // since is followed: a link that leads out, or anywhere, fails the open.
  const std::string real = found.through_link ? real_path(path) : path;
  if (real.empty()) return {open_outcome::missing, -1, {}, errno};
  if (folder < 0 || !lies_in(real, inside)) return {open_outcome::outside};
  std::string relative = real.substr(std::min(real.size(), inside.size()));
  while (relative.starts_with('/')) relative.erase(0, 1);
  if (relative.empty()) relative = ".";
  int descriptor = open_beneath(folder, relative);
  if (descriptor < 0 && errno == ENOSYS) descriptor = open_beneath_by_names(folder, relative);
  if (descriptor < 0) {
    const int error = errno;
    switch (error) {
      case ENOENT:
      case ENOTDIR: return {open_outcome::missing, -1, {}, error};
      case EXDEV:
      case ELOOP: return {open_outcome::outside, -1, {}, error};
      default: return {open_outcome::unreadable, -1, {}, error};
    }
  }
  opened_file opened{open_outcome::opened, descriptor, {}, 0};
  if (::fstat(descriptor, &opened.status) != 0) {
    opened.error = errno;
    opened.outcome = open_outcome::unreadable;
  } else if (!S_ISREG(opened.status.st_mode)) {
    opened.outcome = open_outcome::not_regular;
  } else if (opened.status.st_dev != found.device || opened.status.st_ino != found.inode) {
    opened.outcome = open_outcome::changed;
  }
  if (opened.outcome != open_outcome::opened) {
    ::close(descriptor);
    opened.descriptor = -1;
  }
  return opened;
}

}  // namespace guideprint::pdf
