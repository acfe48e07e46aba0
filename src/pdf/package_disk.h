#pragma once

// The files that a package's links name, found on disk as a guide viewer finds them (names in
// any case), and never outside the package: a guide from anywhere may name any path.

#include <sys/stat.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace guideprint::pdf {

/// Where files may be found for a package: its folder, and the folder that a volume's path or
/// a leading "/" may reach, one above it. Both absolute, "." and ".." taken away.
struct package_bounds {
  bool operator==(const package_bounds&) const = default;

  std::string folder;
  std::string wider;
};

/// The bounds of a package whose first guide stands in `first_folder`: that folder, and the one
/// above it but never the root of all; or exactly `root` (--root), when it is given.
package_bounds bounds_for(std::string_view first_folder, std::string_view root);

/// Whether the absolute `path` is `folder` or lies below it.
bool lies_in(std::string_view path, std::string_view folder);

/// What a file that a link names is on disk.
enum class disk_outcome {
  found,        // a regular file inside the package
  missing,      // none of the paths it may name is there
  outside,      // the paths it may name lie outside the package, or lead out of it by a link
  not_regular,  // what is there is a folder, a FIFO or a device, no file to read
};

struct disk_lookup {
  bool operator==(const disk_lookup&) const = default;

  disk_outcome outcome = disk_outcome::missing;
  std::string path;  // the file found, its names as on disk
};

/// What opening a file found comes to.
enum class open_outcome {
  opened,       // the regular file found, open for reading
  missing,      // gone since it was found
  outside,      // a symbolic link put there since leads out of the package
  not_regular,  // a FIFO, a device or a folder now stands there
  changed,      // another file now stands there
  unreadable,   // the user may not read it, or it cannot be opened
};

/// A file found, opened: its descriptor (owned by the caller; -1 unless opened), what it is,
/// and the errno value of a failed open.
struct opened_file {
  open_outcome outcome = open_outcome::missing;
  int descriptor = -1;
  struct stat status {};
  int error = 0;
};

/// `path` with every symbolic link resolved; empty, errno set, where that cannot be told.
std::string real_path(const std::string& path);

/// The absolute `path` with its folder's links resolved, its file name as it is: the name a
/// file given keeps while the package's paths are compared with it. `path` itself where its
/// folder cannot be resolved.
std::string with_real_folder(const std::string& path);

/// Opens `relative` for reading beneath the folder `folder` a name at a time, following no
/// symbolic link and no "..": what open_found falls back on where the kernel lacks openat2.
/// Returns the descriptor, or -1 with errno set (ELOOP for a link, EXDEV for "..").
int open_beneath_by_names(int folder, const std::string& relative);

/// A descriptor owned: closed when it goes, handed on when moved.
class owned_descriptor {
 public:
  explicit owned_descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  owned_descriptor(owned_descriptor&& other) noexcept : descriptor_(other.release()) {}
  owned_descriptor& operator=(owned_descriptor&& other) noexcept;
  ~owned_descriptor();
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

/// The package's folders as read from disk, each read at most once.
class package_disk {
 public:
  explicit package_disk(package_bounds bounds);

  /// The regular file that a link's FILE, in a guide in `from_folder`, names: the first of its
  /// candidate paths inside the package (its folder; its wider folder for a path that climbs
  /// out) that is one, every name below the package's folder found in any case (the name
  /// itself first, then the first of those that match it in any case, in byte order), and that
  /// no symbolic link leads outside.
  disk_lookup find(std::string_view file,
                   std::string_view from_folder,
                   std::string_view first_folder);

  /// The entry of `folder` named `name` in any case, as find takes it; empty when none.
  std::string entry_in_any_case(const std::string& folder, std::string_view name);
  /// entry_in_any_case, and whether the entry is a symbolic link (or of a kind the folder's
  /// listing does not tell).
  std::string entry_in_any_case(const std::string& folder,
                                std::string_view name,
                                bool& may_be_link);

  /// Folders read from disk so far, each time one was.
  std::size_t folders_read() const { return folders_read_; }

  /// Opens for reading the file that find gave as `path`: by its path with links resolved, if
  /// that lies in the package folder it was found in, through the kernel's check that no link
  /// (one put on the way since, a magic link) and no ".." is met on the way beneath that
  /// folder; without waiting on a FIFO; and only where it is still the regular file found
  /// (its device and inode then).
  opened_file open_found(const std::string& path) const;

 private:
  /// A name in a folder, and whether it may be a symbolic link.
  struct entry {
    bool operator<(const entry& other) const { return name < other.name; }

    std::string name;
    bool may_be_link = true;
  };
  /// A folder's names, by their lower case, each list in byte order.
  using listing = std::unordered_map<std::string, std::vector<entry>>;
  const listing& listing_of(const std::string& folder);
  /// The file at `candidate` (inside `inside`), its names found in any case, and whether a
  /// symbolic link may stand on the way; empty when there is none.
  std::string on_disk(const std::string& candidate, const std::string& inside, bool& through_link);

  package_bounds bounds_;
  std::string real_folder_, real_wider_;  // the bounds with symbolic links resolved
  owned_descriptor folder_descriptor_, wider_descriptor_;  // of the bounds, to open beneath
  /// A file find gave: whether in the wider bound, and which file it was.
  struct found_file {
    bool wider = false;
    bool through_link = true;  // else its path is its real path
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::unordered_map<std::string, found_file> found_;             // by path
  std::unordered_map<std::string, std::size_t> listing_of_path_;  // into listings_
  /// Folders of candidate paths as found on disk, and whether through a link: by bound and path.
  std::unordered_map<std::string, std::pair<std::string, bool>> folders_found_;
  std::map<std::pair<dev_t, ino_t>, std::size_t> listing_of_folder_;
  std::deque<listing> listings_;  // each folder's once, however many paths reach it
  std::size_t folders_read_ = 0;
};

}  // namespace guideprint::pdf
