#pragma once

// Several guides bound into one PDF: which guide and node a link names, found as a guide
// viewer on the Amiga finds them (file names in any case, "/" for the parent folder, volume
// names), among the guides bound or on disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guide/commands.h"
#include "pdf/guide_structure.h"

namespace guideprint::pdf {

/// A link label of a bound guide and where it goes: the bytes [begin, end) of the guide's
/// document, and page `page` of bound guide `part`.
struct part_link {
  bool operator==(const part_link&) const = default;

  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::size_t part = 0;
  std::uint64_t page = 0;
};

/// `path` made absolute (from the current folder `current`) with "." and ".." taken away, names
/// as they are: where a guide given on the command line stands.
std::string absolute_path(std::string_view path, std::string_view current);

/// The folder of an absolute path: all of it but its last name.
std::string_view folder_of(std::string_view path);

/// The last name of a path.
std::string_view file_name_of(std::string_view path);

/// The absolute paths that a link's FILE may name, in the order a viewer tries them: FILE
/// relative to `from_folder` (the folder of the guide that holds the link), then to
/// `first_folder` (the first guide's); for "VOLUME:path", path relative to `first_folder` and to
/// each folder above it, nearest first. In FILE each empty name, as a leading "/" gives, is the
/// parent folder.
std::vector<std::string> candidate_paths(std::string_view file,
                                         std::string_view from_folder,
                                         std::string_view first_folder);

/// The guide among `bound` (absolute paths) that FILE, written in a link of the guide at
/// `from`, names: the first candidate path that is a bound guide's, compared in any case; else,
/// for "VOLUME:path", the first bound guide whose path ends with "/path"; else the one bound
/// guide with FILE's file name, if exactly one has it. Nothing when none is.
std::optional<std::size_t> find_bound_guide(const std::vector<std::string>& bound,
                                            std::size_t from,
                                            std::string_view file);

/// The file on disk that FILE names, tried in the order of candidate_paths, each name found in
/// any case (an exact name first). Nothing when none is a regular file.
std::optional<std::string> find_on_disk(std::string_view file,
                                        std::string_view from_folder,
                                        std::string_view first_folder);

/// Whether `start`, the first bytes of a file, are a guide's: its first line that is not empty
/// is "@database" (in any case), as viewers ask.
bool looks_like_guide(std::string_view start);

/// The links of each bound guide (at `paths`, absolute, with what their conversions reported),
/// found: a target without "/" names a node of the guide itself; FILE/NODE a node of the bound
/// guide find_bound_guide finds, its first node where FILE/main names a guide without a node
/// main. Nodes are found as links find them (nodes_by_name). Links that go nowhere are left out;
/// the FILE of each that names a file not bound goes into `unbound`.
std::vector<std::vector<part_link>> resolve_links(
    const std::vector<std::string>& paths,
    const std::vector<const guide_structure*>& structures,
    std::vector<std::string>& unbound);

/// The line that counts the links leading to files not bound, by the file name each writes
/// (its last name, compared in any case): "14 links lead to files not bound: AN_RED.guide (9),
/// MTG.guide (5)", the most named first, at most five, then "and N more". Empty for none.
std::string unbound_summary(const std::vector<std::string>& files);

}  // namespace guideprint::pdf
