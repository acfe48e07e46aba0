#pragma once

// Paths as an Amiga guide viewer reads the file names of links, turned into the paths of this
// system: "/" for the parent folder, "VOLUME:path" for a path from a disk's root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace guideprint::pdf {

/// `path` made absolute (from the current folder `current`) with "." and ".." taken away, names
/// as they are: where a guide given on the command line stands.
std::string absolute_path(std::string_view path, std::string_view current);

/// The folder of an absolute path: all of it but its last name.
std::string_view folder_of(std::string_view path);

/// The last name of a path.
std::string_view file_name_of(std::string_view path);

/// The absolute `path` as seen from the folder `folder`: what follows it, where it lies below
/// it; else the path as it is.
std::string_view relative_to(std::string_view path, std::string_view folder);

/// The path after the volume of "VOLUME:path", or nothing when FILE names no volume.
std::optional<std::string_view> volume_path(std::string_view file);

/// Whether FILE climbs out of the folder it is read from: a volume's path, which starts at a
/// disk's root, or one that starts with "/", the parent folder.
bool climbs_out(std::string_view file);

/// The absolute paths that a link's FILE may name, in the order a viewer tries them: FILE
/// relative to `from_folder` (the folder of the guide that holds the link), then to
/// `first_folder` (the first guide's); for "VOLUME:path", path relative to `first_folder` and to
/// each folder above it, nearest first. In FILE each empty name, as a leading "/" gives, is the
/// parent folder.
std::vector<std::string> candidate_paths(std::string_view file,
                                         std::string_view from_folder,
                                         std::string_view first_folder);

/// The names of `path`, split at every "/"; empty names kept.
std::vector<std::string_view> names_of(std::string_view path);

}  // namespace guideprint::pdf
