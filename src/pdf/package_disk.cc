/*
 * Finds the file that a reference in a guide means, matching names on disk without regard to case
 * and keeping the result inside set bounds. A lookup turns the reference into candidate paths,
 * drops those outside the bound by their text alone, then walks each remaining one name by name
 * through folder listings. What it finds must be a regular file whose link-free path also lies in
 * the bound. Listings are kept once read, so a later change on disk goes unseen by the same
 * object.
 */
#include "pdf/package_disk.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "guide/commands.h"
#include "pdf/amiga_paths.h"

namespace guideprint::pdf {

namespace {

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

/// `folder` (absolute) with `name` added.
std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

package_bounds bounds_for(std::string_view first_folder, std::string_view root) {
  if (!root.empty()) return {std::string(root), std::string(root)};
  const std::string folder(first_folder);
  const std::string above(folder_of(folder));
  // The wider bound is never widened to "/": where the folder above is the root, both bounds are
  // the first folder.
  return {folder, above == "/" || folder == "/" ? folder : above};
}

// The bounds are resolved too, so that a package itself reached through a symbolic link still
// holds its own files.
package_disk::package_disk(package_bounds bounds)
    : bounds_(std::move(bounds)),
      real_folder_(real_path(bounds_.folder)),
      real_wider_(real_path(bounds_.wider)) {}

const package_disk::listing& package_disk::listing_of(const std::string& folder) {
  const auto known = listings_.find(folder);
  if (known != listings_.end()) return known->second;
  listing& names = listings_[folder];
  // Counted before opening: a folder that cannot be opened counts too, and its empty listing is
  // kept, so it is not tried again.
  ++folders_read_;
  if (DIR* entries = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names[ascii_lowered(name)].emplace_back(name);
    }
    ::closedir(entries);
  }
  // Sorted because readdir gives no fixed order: with "ReadMe" and "README" on disk, "readme" gets
  // "README" every time.
  for (auto& [lowered, spellings] : names) std::sort(spellings.begin(), spellings.end());
  return names;
}

std::string package_disk::entry_in_any_case(const std::string& folder, std::string_view name) {
  const listing& names = listing_of(folder);
  const auto found = names.find(ascii_lowered(name));
  if (found == names.end()) return {};
  const std::vector<std::string>& spellings = found->second;
  const auto exact = std::find(spellings.begin(), spellings.end(), name);
  return exact != spellings.end() ? *exact : spellings.front();
}

// `candidate` must lie in `inside`, whose length is cut off its front unchecked. Only the names
// below `inside` are matched in any case.
std::string package_disk::on_disk(const std::string& candidate, const std::string& inside) {
  std::string found = inside;
  const std::string_view below =
      std::string_view(candidate).substr(std::min(candidate.size(), inside.size()));
  for (const std::string_view name : names_of(below)) {
    if (name.empty()) continue;
    const std::string entry = entry_in_any_case(found, name);
    if (entry.empty()) return {};
    found = joined(found, entry);
  }
  return found;
}

disk_lookup package_disk::find(std::string_view file,
                               std::string_view from_folder,
                               std::string_view first_folder) {
  const bool climbing = climbs_out(file);
  const std::string& inside = climbing ? bounds_.wider : bounds_.folder;
  const std::string& real_inside = climbing ? real_wider_ : real_folder_;
  bool any_inside = false;  // a candidate the package holds, on disk or not
  bool led_out = false;     // a file found that a symbolic link puts outside
  for (const std::string& candidate : candidate_paths(file, from_folder, first_folder)) {
    if (!lies_in(candidate, inside)) continue;
    any_inside = true;
    const std::string path = on_disk(candidate, inside);
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // A symbolic link on the way may lead anywhere: what counts is where the file really is.
    const std::string real = real_path(path);
    // An empty `real_inside` would let every path through lies_in, so a bound that could not be
    // resolved admits nothing.
    if (real.empty() || real_inside.empty() || !lies_in(real, real_inside)) {
      led_out = true;
      continue;
    }
    return {disk_outcome::found, path};
  }
  // A file that a link puts outside outweighs candidates merely missing, but a later candidate
  // could still have been found.
  return {led_out || !any_inside ? disk_outcome::outside : disk_outcome::missing, {}};
}

}  // namespace guideprint::pdf
