/*
 * Resolves paths purely as text, without looking at the disk: names_of splits a path and add_name
 * applies its names one by one to an absolute folder. The two readings part at empty names:
 * absolute_path skips them, while link paths go through amiga_path_from, which takes each but a
 * last one as the parent folder.
 */
#include "pdf/amiga_paths.h"

#include <algorithm>

namespace guideprint::pdf {

namespace {

/// `folder` (absolute) with `name` added: "." stays, ".." goes up.
void add_name(std::string& folder, std::string_view name) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    // At least one character is kept, so ".." at the root stays at "/", while "/a/b" is cut to
    // "/a". The folder must hold a slash, as an absolute one does.
    folder.resize(std::max<std::size_t>(1, folder.rfind('/')));
    if (folder.empty()) folder = "/";
    return;
  }
  if (folder.back() != '/') folder += '/';
  folder += name;
}

/// An Amiga path (empty names are the parent folder; a trailing "/" names nothing more) taken
/// from the absolute `folder`.
std::string amiga_path_from(std::string folder, std::string_view path) {
  const std::vector<std::string_view> names = names_of(path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].empty()) {
      add_name(folder, names[i]);
    } else if (i + 1 < names.size()) {
      // From /disk/news, "x//b.guide" enters x, climbs back out and ends as /disk/news/b.guide. A
      // last empty name is passed over, so "Vol:" gives the folder itself.
      add_name(folder, "..");
    }
  }
  return folder;
}

}  // namespace

std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    // With no further slash the count is clipped to the rest of the path, so an empty path yields
    // one empty name.
    names.push_back(path.substr(start, slash - start));
    if (slash == path.npos) return names;
    start = slash + 1;
  }
}

std::string absolute_path(std::string_view path, std::string_view current) {
  std::string absolute = path.starts_with('/') ? "/" : std::string(current);
  if (absolute.empty()) absolute = "/";
  for (const std::string_view name : names_of(path)) add_name(absolute, name);
  return absolute;
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == path.npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? path : path.substr(slash + 1);
}

std::string_view relative_to(std::string_view path, std::string_view folder) {
  if (folder == "/" && path.size() > 1 && path.starts_with('/')) return path.substr(1);
  // The slash check keeps /disk2/x.guide from counting as below /disk; the size check keeps the
  // index in range and the result non-empty.
  if (path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/') {
    return path.substr(folder.size() + 1);
  }
  return path;
}

std::optional<std::string_view> volume_path(std::string_view file) {
  const std::size_t colon = file.find(':');
  if (colon == file.npos) return std::nullopt;
  return file.substr(colon + 1);
}

bool climbs_out(std::string_view file) {
  return volume_path(file).has_value() || file.starts_with('/');
}

std::vector<std::string> candidate_paths(std::string_view file,
                                         std::string_view from_folder,
                                         std::string_view first_folder) {
  std::vector<std::string> candidates;
  if (const std::optional<std::string_view> path = volume_path(file)) {
    // The volume is the disk's root, which may be the first guide's folder or one above it.
    for (std::string folder(first_folder);;) {
      candidates.push_back(amiga_path_from(folder, *path));
      // Tested after the push, so the root is tried too. The loop ends only when first_folder is
      // absolute, since folder_of then comes down to "/".
      if (folder == "/") break;
      folder = std::string(folder_of(folder));
    }
    return candidates;
  }
  candidates.push_back(amiga_path_from(std::string(from_folder), file));
  std::string from_first = amiga_path_from(std::string(first_folder), file);
  // Both folders can lead to one path: "//b.guide" from /disk/news and from /disk gives /b.guide,
  // listed once.
  if (from_first != candidates.front()) candidates.push_back(std::move(from_first));
  return candidates;
}

}  // namespace guideprint::pdf
