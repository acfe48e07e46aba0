#pragma once

// The files that a package's links name, found on disk as a guide viewer finds them (names in
// any case), and never outside the package: a guide from anywhere may name any path.

#include <string>
#include <string_view>
#include <unordered_map>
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

/// What a file that a link names is on disk.
enum class disk_outcome {
  found,    // a regular file inside the package
  missing,  // none of the paths it may name is a regular file
  outside,  // the paths it may name lie outside the package, or lead out of it by a link
};

struct disk_lookup {
  bool operator==(const disk_lookup&) const = default;

  disk_outcome outcome = disk_outcome::missing;
  std::string path;  // the file found, its names as on disk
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

  /// Folders read from disk so far, each time one was.
  std::size_t folders_read() const { return folders_read_; }

 private:
  /// A folder's names, by their lower case, each list in byte order.
  using listing = std::unordered_map<std::string, std::vector<std::string>>;
  const listing& listing_of(const std::string& folder);
  /// The file at `candidate` (inside `inside`), its names found in any case; empty when there
  /// is none.
  std::string on_disk(const std::string& candidate, const std::string& inside);

  package_bounds bounds_;
  std::string real_folder_, real_wider_;  // the bounds with symbolic links resolved
  std::unordered_map<std::string, listing> listings_;
  std::size_t folders_read_ = 0;
};

}  // namespace guideprint::pdf
