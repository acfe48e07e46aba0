#pragma once

// Guides read straight from an LHA archive (methods lh0 to lh7, header levels 0 to 2), never
// unpacked to disk: its members held in memory, within stated limits, and found as a viewer
// finds files, the archive being the package folder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/guide_file.h"
#include "pdf/package_disk.h"

namespace guideprint::pdf {

/// The kinds of archive told by their first bytes: LHA by its method at byte 2 ("-lh5-",
/// "-lz4-"), LZX by "LZX" at its start.
enum class archive_kind { none, lha, lzx };
archive_kind archive_kind_of(std::string_view start);

/// The most members an archive may hold, the most bytes a member is read to, and the most
/// bytes of all members kept.
inline constexpr std::size_t most_members = 65536;
inline constexpr std::size_t most_member_bytes = std::size_t{128} << 20;
inline constexpr std::size_t most_kept_bytes = std::size_t{512} << 20;

/// A member of an archive: its path (member_path), what its first bytes make it, and its bytes
/// where it is a guide, a text or a picture of at most most_member_bytes.
struct archive_member {
  std::string path;
  file_kind kind = file_kind::other;
  std::string bytes;
  bool too_large = false;  // not kept: larger than most_member_bytes, or past most_kept_bytes
  std::size_t index = 0;   // its place among the archive's files
};

/// An archive read: its files in archive order, or why it cannot be read.
struct archive_contents {
  std::vector<archive_member> members;
  std::string problem;  // empty when it was read whole
};

/// The path a member's name `name` is bound at: backslashes as "/", a leading "/" and "."
/// names dropped, letters beyond ASCII in UTF-8 (its bytes read as Latin-1 where they are no
/// UTF-8). Empty where a ".." would climb out of the archive, or no name is left.
std::string member_path(std::string_view name);

/// Reads the LHA archive open as `descriptor`, or held in `bytes`: every regular file, those
/// that are guides, texts or pictures kept. Links, folders and members with no path left are
/// passed over. A damaged archive, one that is no LHA and one of more than most_members
/// members give their problem.
archive_contents read_archive(int descriptor);
archive_contents read_archive(std::string_view bytes);

/// An archive's members as a package's files, the archive's path `root` as its folder.
class archive_package {
 public:
  archive_package(std::string root, archive_contents contents);

  /// The member that a link's FILE, in a guide in `from_folder`, names, found as
  /// package_disk::find finds a file: each name in any case (the name itself first, then the
  /// first that matches in byte order), never outside the archive; a folder is not_regular.
  disk_lookup find(std::string_view file,
                   std::string_view from_folder,
                   std::string_view first_folder) const;
  /// The member found at `path` (as find gives it); null for none.
  const archive_member* member_at(std::string_view path) const;
  /// The path of the guide a run starts from when none is named: of the guides at the top, or
  /// in the one folder at the top where the top holds no file, the first in name order that no
  /// other guide links to (the first of all where each is linked to); none where there is none.
  std::optional<std::string> start_guide() const;
  const std::string& root() const { return root_; }
  const std::vector<archive_member>& members() const { return members_; }

 private:
  /// The names of a folder, by their lower case, each list in byte order.
  using listing = std::unordered_map<std::string, std::vector<std::string>>;

  /// The spelling in the folder `folder` (relative) of `name` in any case: the name itself, else
  /// the first that matches in byte order; null for none.
  const std::string* spelling_in(const std::string& folder, std::string_view name) const;

  std::string root_;
  std::vector<archive_member> members_;
  std::unordered_map<std::string, std::size_t> member_of_path_;  // relative path: member
  std::unordered_map<std::string, listing> folders_;             // relative path ("": root)
};

}  // namespace guideprint::pdf
