/*
 * Turns the file names written in links into places among the bound guides or on disk, and the
 * links into pages. A written name first becomes an ordered list of absolute candidate paths,
 * which both the search among bound guides and the search on disk walk, so the two agree on what
 * is tried first. Link resolution uses the bound search and gathers the names it cannot place,
 * which the summary then counts. Paths are handled as text; only the disk search touches the file
 * system.
 */
#include "pdf/guide_package.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "guide/commands.h"

namespace guideprint::pdf {

namespace {

/// Whether `a` and `b` are the same in any case (ASCII letters).
bool same_in_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowered(a) == ascii_lowered(b);
}

/// The names of `path`, split at every "/"; empty names kept.
std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    // Without a further slash the length is still huge, and substr stops at the end of the path.
    // "x//b" gives "x", "" and "b"; an empty path gives one empty name.
    names.push_back(path.substr(start, slash - start));
    if (slash == path.npos) return names;
    start = slash + 1;
  }
}

/// `folder` (absolute) with `name` added: "." stays, ".." goes up.
void add_name(std::string& folder, std::string_view name) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    // Needs an absolute folder. "/a/b" is cut at its last slash to "/a"; for "/a" that slash is at
    // 0, and the minimum of 1 keeps the root, so going up from "/" stays there.
    folder.resize(std::max<std::size_t>(1, folder.rfind('/')));
    if (folder.empty()) folder = "/";
    return;
  }
  // The root already ends in a slash; adding another would give "//name", which would not compare
  // equal to a bound path.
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
      // Only an empty name with another after it goes up: from "/disk/news", "x//b.guide" enters
      // x, leaves it and ends at "/disk/news/b.guide", while "x/" stays in x.
      add_name(folder, "..");
    }
  }
  return folder;
}

/// The path after the volume of "VOLUME:path", or nothing when FILE names no volume.
std::optional<std::string_view> volume_path(std::string_view file) {
  const std::size_t colon = file.find(':');
  if (colon == file.npos) return std::nullopt;
  return file.substr(colon + 1);
}

/// The entry of `folder` named `name` in any case: `name` itself when it exists, else the first
/// in order of the names that match it in any case. Empty when none.
std::string entry_in_any_case(const std::string& folder, std::string_view name) {
  const std::string exact =
      folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
  struct stat status;
  // An exact name is settled without listing the folder. lstat does not follow links, so a
  // symbolic link counts as an entry even when its target is gone.
  if (::lstat(exact.c_str(), &status) == 0) return std::string(name);
  std::string found;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view candidate = entry->d_name;
      // readdir gives names in no set order; keeping the smallest in byte order makes the choice
      // the same on every run. A folder that cannot be listed gives the same empty result as one
      // without a match.
      if (same_in_any_case(candidate, name) && (found.empty() || candidate < found)) {
        found = candidate;
      }
    }
    ::closedir(listing);
  }
  return found;
}

}  // namespace

std::string absolute_path(std::string_view path, std::string_view current) {
  std::string absolute = path.starts_with('/') ? "/" : std::string(current);
  if (absolute.empty()) absolute = "/";
  // Here an empty name is skipped, unlike in a link's path where it means the parent:
  // "disk//a.guide" stays in disk.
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

std::vector<std::string> candidate_paths(std::string_view file,
                                         std::string_view from_folder,
                                         std::string_view first_folder) {
  std::vector<std::string> candidates;
  if (const std::optional<std::string_view> path = volume_path(file)) {
    // The volume is the disk's root, which may be the first guide's folder or one above it.
    for (std::string folder(first_folder);;) {
      candidates.push_back(amiga_path_from(folder, *path));
      if (folder == "/") break;
      folder = std::string(folder_of(folder));
    }
    return candidates;
  }
  candidates.push_back(amiga_path_from(std::string(from_folder), file));
  std::string from_first = amiga_path_from(std::string(first_folder), file);
  // Both folders are the same for links of the first guide, and one candidate is then enough.
  if (from_first != candidates.front()) candidates.push_back(std::move(from_first));
  return candidates;
}

std::optional<std::size_t> find_bound_guide(const std::vector<std::string>& bound,
                                            std::size_t from,
                                            std::string_view file) {
  if (bound.empty() || from >= bound.size() || file.empty()) return std::nullopt;
  const auto bound_at = [&bound](std::string_view path) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < bound.size(); ++i) {
      if (same_in_any_case(bound[i], path)) return i;
    }
    return std::nullopt;
  };
  // The order of the candidates outranks the order of binding: a guide bound late still wins when
  // an earlier candidate names it.
  for (const std::string& candidate :
       candidate_paths(file, folder_of(bound[from]), folder_of(bound[0]))) {
    if (const auto found = bound_at(candidate)) return found;
  }
  if (const std::optional<std::string_view> path = volume_path(file)) {
    // The slash in front makes the match begin at a whole name: "Vol:b.guide" matches
    // "/disk/b.guide" but not "/disk/ab.guide".
    const std::string ending = ascii_lowered("/" + std::string(*path));
    for (std::size_t i = 0; i < bound.size(); ++i) {
      if (ascii_lowered(bound[i]).ends_with(ending)) return i;
    }
  }
  // Last resort: folders and volume are dropped from both sides, so only a name that is unique
  // among the bound guides can decide.
  const std::string_view name = file_name_of(volume_path(file).value_or(file));
  std::optional<std::size_t> only;
  for (std::size_t i = 0; i < bound.size(); ++i) {
    if (!same_in_any_case(file_name_of(bound[i]), name)) continue;
    if (only) return std::nullopt;  // two have that name: neither is meant for sure
    only = i;
  }
  return only;
}

std::optional<std::string> find_on_disk(std::string_view file,
                                        std::string_view from_folder,
                                        std::string_view first_folder) {
  for (const std::string& candidate : candidate_paths(file, from_folder, first_folder)) {
    std::string found = "/";
    bool missing = false;
    for (const std::string_view name : names_of(candidate)) {
      if (name.empty()) continue;
      // Each name is looked up in the folder as really spelled so far, and there is no going back:
      // for "MAG5" with both "Mag5" and "mag5" present, only "Mag5" is searched.
      const std::string entry = entry_in_any_case(found, name);
      if (entry.empty()) {
        missing = true;
        break;
      }
      add_name(found, entry);
    }
    struct stat status;
    // stat follows links, so a symbolic link to a regular file is accepted; a folder of that name
    // lets the next candidate be tried.
    if (!missing && ::stat(found.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return found;
  }
  return std::nullopt;
}

std::vector<std::vector<part_link>> resolve_links(
    const std::vector<std::string>& paths,
    const std::vector<const guide_structure*>& structures,
    std::vector<std::string>& unbound) {
  // Paths and structures run in parallel, one of each per guide. The nodes of every guide are
  // gathered before any link is resolved, because a link may lead to a guide bound later.
  std::vector<nodes_by_name<std::uint64_t>> nodes(structures.size());
  for (std::size_t part = 0; part < structures.size(); ++part) {
    for (const node_entry& node : structures[part]->nodes)
      nodes[part].add(node.name.bytes, node.page);
  }
  std::vector<std::vector<part_link>> links(structures.size());
  for (std::size_t part = 0; part < structures.size(); ++part) {
    for (const link_entry& link : structures[part]->links) {
      const link_target target = split_target(link.target);
      std::size_t goes_to = part;
      if (target.in_other_file) {
        if (target.file.empty()) continue;  // names no file at all
        const std::optional<std::size_t> found = find_bound_guide(paths, part, target.file);
        if (!found) {
          // One entry a link, repeats included, since the summary counts them; what the caller
          // already had in the list stays.
          unbound.emplace_back(target.file);
          continue;
        }
        goes_to = *found;
      }
      const std::uint64_t* page = nodes[goes_to].find(target.node);
      const auto& their_nodes = structures[goes_to]->nodes;
      // Only a link that names a file falls back to the first node; a plain "main" in a guide
      // without that node goes nowhere.
      if (page == nullptr && target.in_other_file && ascii_lowered(target.node) == "main" &&
          !their_nodes.empty()) {
        page = &their_nodes.front().page;
      }
      // A bound guide without the node named drops the link, and it is not counted as unbound.
      if (page != nullptr) links[part].push_back({link.begin, link.end, goes_to, *page});
    }
  }
  return links;
}

bool looks_like_guide(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);  // a UTF-8 byte-order mark
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  // A start that is empty or all blanks is refused before substr, which would throw for that
  // position.
  return first != start.npos && starts_with_command(start.substr(first), "@database");
}

std::string unbound_summary(const std::vector<std::string>& files) {
  if (files.empty()) return {};
  // Each name once, in any case, as first written, with its count and first place.
  struct named {
    std::string name;
    std::size_t count = 0;
    std::size_t first = 0;
  };
  std::map<std::string, named> by_name;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Folder and volume are dropped, so "gfx/pic.iff" and "Vol:pic.iff" count as one name.
    const std::string_view name = file_name_of(volume_path(files[i]).value_or(files[i]));
    named& entry = by_name[ascii_lowered(name)];
    if (entry.count++ == 0) {
      entry.name = name;
      entry.first = i;
    }
  }
  std::vector<named> names;
  for (auto& [key, entry] : by_name) names.push_back(std::move(entry));
  std::sort(names.begin(), names.end(), [](const named& a, const named& b) {
    // No two names share a first place, so ties always have one order, whatever order the map
    // gave.
    return a.count != b.count ? a.count > b.count : a.first < b.first;
  });
  std::string line = std::to_string(files.size()) +
                     (files.size() == 1 ? " link leads" : " links lead") + " to files not bound: ";
  constexpr std::size_t shown = 5;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
    line += (i == 0 ? "" : ", ") + names[i].name + " (" + std::to_string(names[i].count) + ")";
  }
  // This counts names, while the line's first number counts links: eight links to seven names show
  // five names and "2 more".
  if (names.size() > shown) line += " and " + std::to_string(names.size() - shown) + " more";
  return line;
}

}  // namespace guideprint::pdf
