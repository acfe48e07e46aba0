#include "archive_properties.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pdf/archive_package.h"

namespace guideprint::fuzzing {

namespace {

/// Whether `path` stays inside the archive: not empty, relative, no empty, "." or ".." name.
bool stays_inside(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

const char* check_archive_properties(std::string_view input) {
  pdf::archive_contents contents = pdf::read_archive(input);
  if (!contents.problem.empty() && !contents.members.empty()) {
    return "an archive gives its members or its problem";
  }
  std::size_t kept = 0;
  for (const pdf::archive_member& member : contents.members) {
    if (!stays_inside(member.path)) return "no member's path climbs out";
    if (member.bytes.size() > pdf::most_member_bytes) return "a member within its limit";
    kept += member.bytes.size();
    if (!member.bytes.empty() && pdf::kind_of(member.bytes) != member.kind) {
      return "a member's kind is what its bytes make it";
    }
  }
  if (kept > pdf::most_kept_bytes) return "the members kept within the limit";
  if (contents.members.size() > pdf::most_members) return "members within the limit";
  const std::string root = "/fuzz/disk.lha";
  const pdf::archive_package package(root, std::move(contents));
  for (const pdf::archive_member& member : package.members()) {
    // A path with a ":" reads as a volume's; any other finds the member itself.
    if (member.path.find(':') != member.path.npos) continue;
    const pdf::disk_lookup found = package.find(member.path, root, root);
    if (found.outcome != pdf::disk_outcome::found || found.path != root + "/" + member.path) {
      return "each member is found by its own path";
    }
  }
  const std::optional<std::string> start = package.start_guide();
  if (start) {
    const pdf::archive_member* guide = package.member_at(*start);
    if (guide == nullptr || guide->kind != pdf::file_kind::guide) {
      return "the guide to start from is a guide of the archive";
    }
  }
  return nullptr;
}

}  // namespace guideprint::fuzzing
