#include "pdf/guide_binding.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "guide/commands.h"
#include "guide/driver.h"
#include "pdf/amiga_paths.h"
#include "pdf/archive_package.h"
#include "pdf/exit_statuses.h"
#include "pdf/output_file.h"
#include "pdf/picture_links.h"

namespace guideprint::pdf {

namespace {

/// A name from the command line or the disk in a message: its letters, control codes as "?",
/// standard input by name.
std::string shown_name(const std::string& name) {
  return name == "-" ? "standard input" : name_letters(name, '?');
}

/// The failure of a file given that cannot be read.
binding_failure unreadable(const std::string& name, int error) {
  return {exit_unreadable, "cannot read " + shown_name(name) + ": " + std::strerror(error)};
}

/// What is wrong with the picture file `bytes` (read up to one byte past most_picture_bytes):
/// too large, or what decoding it finds; empty for a picture that can be drawn. Its pixels are
/// let go at once.
std::string picture_file_problem(std::string_view bytes) {
  if (bytes.size() > most_picture_bytes) {
    return "the file is larger than " + std::to_string(most_picture_bytes >> 20) + " MiB";
  }
  return decode_picture(bytes).problem;
}

/// The status a member of an archive is bound with: a regular file, its place in the archive
/// as its inode on a device no file on disk has.
struct stat member_status(const archive_member& member) {
  struct stat status {};
  status.st_mode = S_IFREG | 0444;
  status.st_dev = static_cast<dev_t>(-1);
  status.st_ino = static_cast<ino_t>(member.index + 1);
  status.st_size = static_cast<off_t>(member.bytes.size());
  return status;
}

/// The key of a link's file read from a guide in `from_folder`.
std::string disk_key(std::string_view from_folder, std::string_view file) {
  // The NUL, which no POSIX path can hold, keeps the two halves apart: without it folder "a" with
  // file "bc" and folder "ab" with file "c" would share the key "abc".
  std::string key(from_folder);
  key += '\0';
  key += file;
  return key;
}

}  // namespace

/// `bytes`, letters of `set`, spelled in UTF-8; a byte the set leaves undefined as it is.
std::string utf8_spelling(std::string_view bytes, const character_set& set) {
  std::string spelled;
  for (const char byte : bytes) {
    const char32_t letter = set.letters[static_cast<unsigned char>(byte)];
    if (static_cast<unsigned char>(byte) < 0x80 || letter == 0) {
      spelled += byte;
    } else {
      append_utf8(spelled, letter);
    }
  }
  return spelled;
}

/// The letters in UTF-8 of `file`, the file a link of `part` names: those the guide wrote
/// (a letter its set lacks is kept, where the text shows "?"), found in its text after the
/// link's label; else its bytes spelled in the part's set.
std::string target_letters(const bound_part& part, const link_entry& link, std::string_view file) {
  const std::string& text = part.decoded.text;
  const std::uint64_t after = link.label.offset + link.label.bytes.size();
  if (after < text.size()) {
    const std::size_t line_end = std::min(text.find('\n', after), text.size());
    const std::size_t at = text.find(file, after);
    if (at != text.npos && at + file.size() <= line_end) return text_string(file, at, part.decoded);
  }
  return utf8_spelling(file, part.decoded.set);
}

/// Why a file found could not be opened as the one found, told as a lost link's reason; none
/// where it was.
std::optional<lost_reason> refusal(const opened_file& opened) {
  switch (opened.outcome) {
    case open_outcome::opened: return std::nullopt;
    case open_outcome::missing:
    case open_outcome::changed: return lost_reason::no_such_file;
    case open_outcome::outside: return lost_reason::outside_package;
    case open_outcome::not_regular: return lost_reason::not_guide_or_text;
    case open_outcome::unreadable: return lost_reason::unreadable;
  }
  return lost_reason::unreadable;
}

guide_binding::guide_binding(binding_setup setup) : setup_(std::move(setup)) {}

// True from the moment a file is queued, not only once it is converted. Pipes and devices are
// never taken as bound, so such an input given twice is queued twice.
bool guide_binding::is_bound(const struct stat& status) const {
  return S_ISREG(status.st_mode) && files_seen_.count({status.st_dev, status.st_ino}) != 0;
}

std::optional<binding_failure> guide_binding::add(const std::string& name) {
  // The file is opened to tell what it is, and closed again: it is read when its turn comes,
  // so that no file is held open meanwhile.
  guide_file file;
  // The folder by its real path: the package's bounds and the paths its links name are.
  const std::string path =
      with_real_folder(absolute_path(name == "-" ? "stdin" : name, setup_.current_folder));
  if (const int error = file.open(name == "-" ? name : path)) {
    // 'disk.lha:Dir/Main.guide': a guide in an archive.
    for (std::size_t colon = name.rfind(':'); colon != name.npos && colon > 0;
         colon = name.rfind(':', colon - 1)) {
      if (names_archive(name.substr(0, colon))) {
        return add_archive(name.substr(0, colon), name.substr(colon + 1));
      }
    }
    return unreadable(name, error);
  }
  const struct stat& status = file.status();
  // An archive, told by its first bytes, read from the file open already.
  if (std::string start; name != "-" && S_ISREG(status.st_mode) && file.read_start(start, 8) == 0 &&
                         archive_kind_of(start) != archive_kind::none) {
    return add_archive(name, {});
  }
  if (names_same_file(setup_.output, status)) {
    const std::string output = setup_.output == "-" ? "standard output" : shown_name(setup_.output);
    return binding_failure{
        exit_usage, output + " is the guide " + shown_name(name) + " itself: nothing written"};
  }
  if (is_bound(status)) return std::nullopt;
  if (S_ISREG(status.st_mode)) files_seen_.insert({status.st_dev, status.st_ino});
  pending entry{name, path, status, true, std::nullopt};
  if (name == "-") {
    std::string bytes;
    if (const int error = file.read_all(bytes)) return unreadable(name, error);
    entry.bytes = std::move(bytes);
  }
  queue_.push_back(std::move(entry));
  return std::nullopt;
}

bool guide_binding::names_archive(const std::string& name) const {
  guide_file file;
  std::string start;
  return file.open(with_real_folder(absolute_path(name, setup_.current_folder))) == 0 &&
         S_ISREG(file.status().st_mode) && file.read_start(start, 8) == 0 &&
         archive_kind_of(start) != archive_kind::none;
}

std::optional<binding_failure> guide_binding::add_archive(const std::string& name,
                                                          const std::string& member) {
  const std::string shown = shown_name(name);
  if (archive_ || !queue_.empty() || !parts_.empty()) {
    return binding_failure{exit_usage, shown + ": an archive is bound alone: nothing written"};
  }
  guide_file file;
  const std::string path = with_real_folder(absolute_path(name, setup_.current_folder));
  if (const int error = file.open(path)) return unreadable(name, error);
  if (names_same_file(setup_.output, file.status())) {
    return binding_failure{
        exit_usage,
        shown_name(setup_.output) + " is the archive " + shown + " itself: nothing written"};
  }
  std::string start;
  if (const int error = file.read_start(start, 8)) return unreadable(name, error);
  if (archive_kind_of(start) == archive_kind::lzx) {
    return binding_failure{exit_unreadable,
                           shown + ": LZX archives are not supported: unpack it first"};
  }
  if (::lseek(file.descriptor(), 0, SEEK_SET) != 0) return unreadable(name, errno);
  archive_contents contents = read_archive(file.descriptor());
  if (!contents.problem.empty()) {
    return binding_failure{exit_unreadable, shown + ": " + contents.problem + ": nothing written"};
  }
  archive_.emplace(path, std::move(contents));
  std::optional<std::string> first = archive_->start_guide();
  if (!member.empty()) {
    const disk_lookup found = archive_->find(member, path, path);
    if (found.outcome != disk_outcome::found) {
      return binding_failure{exit_unreadable,
                             shown + ":" + shown_name(member) + ": no such file in the archive"};
    }
    first = found.path;
  }
  if (!first) return binding_failure{exit_no_node, shown + " holds no guide: nothing to print"};
  const archive_member& guide = *archive_->member_at(*first);
  const struct stat status = member_status(guide);
  files_seen_.insert({status.st_dev, status.st_ino});
  queue_.push_back({std::string(relative_to(*first, setup_.current_folder)),
                    *first,
                    status,
                    true,
                    guide.bytes,
                    guide.kind});
  return std::nullopt;
}

std::optional<std::string> guide_binding::member_bytes(const std::string& path) const {
  if (!archive_) return std::nullopt;
  const archive_member* member = archive_->member_at(path);
  return member != nullptr ? std::optional<std::string>(member->bytes) : std::nullopt;
}

void guide_binding::add_bytes(const std::string& name, std::string bytes) {
  // The status stays zeroed, so this part is not a regular file to the code below: it never enters
  // files_seen_ or parts_by_file_, and links reach it by path or name alone.
  queue_.push_back({name, absolute_path(name, setup_.current_folder), {}, true, std::move(bytes)});
}

std::optional<binding_failure> guide_binding::read_part(pending& file, std::string& bytes) {
  if (file.bytes) {
    bytes = std::move(*file.bytes);
    file.bytes.reset();
    return std::nullopt;
  }
  guide_file reader;
  if (file.given) {
    int error = reader.open(file.path);
    if (error == 0) error = reader.read_all(bytes);
    if (error == 0) return std::nullopt;
    return unreadable(file.name, error);
  }
  // A file found by -f: opened again only beneath the package, and only where it is still the
  // file found; a text read only while it still reads as one.
  if (setup_.before_reading_found) setup_.before_reading_found(file.path);
  const opened_file opened = disk_->open_found(file.path);
  if (const std::optional<lost_reason> refused = refusal(opened)) {
    left_out_[file.path] = *refused;
    return binding_failure{};
  }
  reader.adopt(opened.descriptor, opened.status);
  const int error = file.kind == file_kind::text ? reader.read_text(bytes) : reader.read_all(bytes);
  if (error == 0) return std::nullopt;
  left_out_[file.path] = error == EILSEQ ? lost_reason::not_guide_or_text : lost_reason::unreadable;
  return binding_failure{};
}

std::optional<binding_failure> guide_binding::convert(pending& file, std::string bytes) {
  const file_kind kind = kind_of(bytes);
  bound_part part{file.name, file.path, file.status, part_kind::guide, {}, 0, {}, {}, {}, {}, {}};
  part.decoded = decode_guide(std::move(bytes), setup_.encoding, setup_.named_set);
  part.letters_beyond = pdf::letters_beyond_windows_1252(part.decoded);
  render_style style = {
      document_style::overstrike, setup_.lines, no_break_space_of(part.decoded.set)};
  style.markup = markup_of(setup_.lines);
  style.registered_sign = byte_of(part.decoded.set, U'\u00AE');
  converted_guide converted =
      convert_guide_in_memory(part.decoded.text, style, &part.structure, {});
  if (converted.status != exit_converted) {
    // No node: a text, where it reads as one, printed as it stands.
    if (kind != file_kind::text) {
      if (!file.given) {
        left_out_[file.path] =
            kind == file_kind::guide ? lost_reason::no_such_node : lost_reason::not_guide_or_text;
        return binding_failure{};
      }
      return binding_failure{
          exit_no_node,
          shown_name(file.name) +
              (kind == file_kind::guide ? " has no @node line" : " is neither a guide nor text") +
              ": nothing to print"};
    }
    part.kind = part_kind::text;
    part.structure = {};
    converted = convert_text_in_memory(part.decoded.text,
                                       name_in_set(file_name_of(part.path), part.decoded.set),
                                       style,
                                       &part.structure);
  }
  part.document = std::move(converted.document);
  if (const std::optional<guide_string>& refused = part.structure.refused_macro) {
    const auto before = std::min<std::uint64_t>(refused->offset, part.decoded.text.size());
    const auto line =
        1 + std::count(part.decoded.text.begin(),
                       part.decoded.text.begin() + static_cast<std::ptrdiff_t>(before),
                       '\n');
    macro_notes_.push_back(shown_name(file.name) + ":" + std::to_string(line) + ": macro \"" +
                           name_letters(refused->bytes, '?') +
                           "\" expands too far: printed unexpanded");
  }
  parts_.push_back(std::move(part));
  return std::nullopt;
}

const guide_binding::disk_file& guide_binding::on_disk(std::string_view target_file,
                                                       std::string_view from_folder,
                                                       std::string_view spelled) {
  std::string key = disk_key(from_folder, target_file);
  key += '\0';
  key += spelled;
  const auto known = disk_files_.find(key);
  if (known != disk_files_.end()) return known->second;
  if (!disk_ && !archive_) {
    disk_.emplace(bounds_for(folder_of(parts_.front().path), setup_.root));
  }
  disk_file& file = disk_files_[key];
  const std::string_view first_folder = folder_of(parts_.front().path);
  const auto find = [&](std::string_view name) {
    return archive_ ? archive_->find(name, from_folder, first_folder)
                    : disk_->find(name, from_folder, first_folder);
  };
  file.lookup = find(target_file);
  // The disk's names beyond ASCII are mostly UTF-8: the name by its letters in UTF-8 too.
  if (file.lookup.outcome == disk_outcome::missing) {
    if (spelled != target_file) {
      const disk_lookup in_utf8 = find(spelled);
      if (in_utf8.outcome != disk_outcome::missing) file.lookup = in_utf8;
    }
  }
  if (file.lookup.outcome == disk_outcome::found && archive_) {
    const archive_member& member = *archive_->member_at(file.lookup.path);
    file.status = member_status(member);
    file.kind = member.kind;
    if (member.too_large) file.refused = lost_reason::unreadable;
  } else if (file.lookup.outcome == disk_outcome::found) {
    const opened_file opened = disk_->open_found(file.lookup.path);
    file.refused = refusal(opened);
    if (!file.refused) {
      guide_file reader;
      reader.adopt(opened.descriptor, opened.status);
      file.status = opened.status;
      std::string start;
      if (reader.read_start(start, kind_sample) == 0) {
        file.kind = kind_of(start);
      } else {
        file.refused = lost_reason::unreadable;
      }
    }
  }
  return file;
}

void guide_binding::follow_links(std::size_t index) {
  const bound_part& part = parts_[index];
  std::optional<nodes_by_name<bool>> own_nodes;  // made at the first link to a node of its own
  for (const link_entry& link : part.structure.links) {
    if (link.part != label_part::first) continue;
    if (link.way == link_way::command) {
      // A viewer shows any file, as a link to its first node would.
      const std::string_view shown = viewer_file_of(link.target);
      if (!shown.empty()) follow_file(index, link, shown, true);
      continue;
    }
    const link_target target = split_target(link.target);
    // A folder before the last "/", or no node of that name here: the whole target may be a
    // picture linked without a node ('link pics/a.iff').
    if (target.where == target_file::other_file &&
        follow_file(index, link, target.file, true) != disk_outcome::not_regular) {
      continue;
    }
    if (target.where == target_file::this_guide) {
      if (!own_nodes) {
        own_nodes.emplace();
        for (const node_entry& node : part.structure.nodes) own_nodes->add(node.name.bytes, true);
      }
      if (own_nodes->find(target.node)) continue;
    }
    follow_file(index, link, link.target, false);
  }
}

disk_outcome guide_binding::follow_file(std::size_t index,
                                        const link_entry& link,
                                        std::string_view file,
                                        bool any_kind) {
  const bound_part& part = parts_[index];
  const disk_file& found = on_disk(file, folder_of(part.path), target_letters(part, link, file));
  if (found.lookup.outcome != disk_outcome::found) return found.lookup.outcome;
  if (found.refused || is_bound(found.status)) return disk_outcome::found;
  if (found.status.st_size == 0) {
    left_out_[found.lookup.path] = lost_reason::empty_file;  // nothing to print or show
    return disk_outcome::found;
  }
  if (found.kind == file_kind::picture) {
    bind_picture(found, index);
  } else if (any_kind && (found.kind == file_kind::guide || found.kind == file_kind::text)) {
    files_seen_.insert({found.status.st_dev, found.status.st_ino});
    queue_.push_back({std::string(relative_to(found.lookup.path, setup_.current_folder)),
                      found.lookup.path,
                      found.status,
                      false,
                      member_bytes(found.lookup.path),
                      found.kind});
  }
  return disk_outcome::found;
}

void guide_binding::bind_picture(const disk_file& file, std::size_t shown_by) {
  const std::string& path = file.lookup.path;
  files_seen_.insert({file.status.st_dev, file.status.st_ino});
  std::string bytes;
  struct stat status = file.status;
  if (std::optional<std::string> held = member_bytes(path)) {
    bytes = std::move(*held);
  } else {
    if (setup_.before_reading_found) setup_.before_reading_found(path);
    const opened_file opened = disk_->open_found(path);
    if (const std::optional<lost_reason> refused = refusal(opened)) {
      left_out_[path] = *refused;
      return;
    }
    guide_file reader;
    reader.adopt(opened.descriptor, opened.status);
    status = opened.status;
    if (reader.read_start(bytes, most_picture_bytes + 1) != 0) {
      left_out_[path] = lost_reason::unreadable;
      return;
    }
  }
  if (std::string problem = picture_file_problem(bytes); !problem.empty()) {
    left_out_[path] = lost_reason::not_picture;
    picture_problems_[path] = std::move(problem);
    return;
  }
  parts_.push_back(
      picture_part(std::string(relative_to(path, setup_.current_folder)), path, status));
  parts_.back().shown_by = shown_by;
}

bound_part guide_binding::picture_part(const std::string& name,
                                       const std::string& path,
                                       const struct stat& status) const {
  bound_part part{name, path, status, part_kind::picture, {}, 0, {}, {}, {}, {}, {}};
  // The header's letters: the file name read as a guide's text would be.
  part.decoded = decode_guide(std::string(file_name_of(path)), setup_.encoding, setup_.named_set);
  part.letters_beyond = pdf::letters_beyond_windows_1252(part.decoded);
  render_style style = {
      document_style::overstrike, setup_.lines, no_break_space_of(part.decoded.set)};
  style.markup = markup_of(setup_.lines);
  part.document = convert_text_in_memory(
                      "", name_in_set(file_name_of(path), part.decoded.set), style, &part.structure)
                      .document;
  return part;
}

picture_result guide_binding::picture_of(std::size_t index) const {
  const bound_part& part = parts_[index];
  if (part.kind != part_kind::picture) return picture_problem("it is no picture");
  if (!part.picture_bytes.empty()) return decode_picture(part.picture_bytes);
  if (archive_) {
    const archive_member* member = archive_->member_at(part.path);
    return member != nullptr ? decode_picture(member->bytes) : picture_problem("it is gone");
  }
  guide_file reader;
  if (part.shown_by && disk_) {
    // Found by -f: opened again beneath the package, and only where it is the file bound.
    const opened_file opened = disk_->open_found(part.path);
    if (refusal(opened)) return picture_problem("it changed since it was bound");
    reader.adopt(opened.descriptor, opened.status);
  } else if (const int error = reader.open(part.path)) {
    return picture_problem(std::strerror(error));
  } else if (!same_file(reader.status(), part.status)) {
    return picture_problem("it changed since it was bound");
  }
  std::string bytes;
  if (const int error = reader.read_start(bytes, most_picture_bytes + 1)) {
    return picture_problem(std::strerror(error));
  }
  if (bytes.size() > most_picture_bytes) return picture_problem(picture_file_problem(bytes));
  return decode_picture(bytes);
}

std::optional<binding_failure> guide_binding::bind() {
  while (!queue_.empty()) {
    pending file = std::move(queue_.front());
    queue_.pop_front();
    if (names_same_file(setup_.output, file.status)) {
      const std::string output =
          setup_.output == "-" ? "standard output" : shown_name(setup_.output);
      return binding_failure{
          exit_usage,
          output + " is the guide " + shown_name(file.name) + " itself: nothing written"};
    }
    std::string bytes;
    const bool held = file.bytes.has_value();  // standard input or memory: not to be read again
    if (auto failure = read_part(file, bytes)) {
      if (file.given) return failure;
      continue;
    }
    if (kind_of(bytes) == file_kind::picture) {
      if (std::string problem = picture_file_problem(bytes); !problem.empty()) {
        if (file.given) {
          return binding_failure{exit_no_node,
                                 shown_name(file.name) + " is not a picture it can read: " +
                                     problem + ": nothing to print"};
        }
        left_out_[file.path] = lost_reason::not_picture;
        picture_problems_[file.path] = std::move(problem);
        continue;
      }
      parts_.push_back(picture_part(file.name, file.path, file.status));
      if (held) parts_.back().picture_bytes = std::move(bytes);
      continue;
    }
    if (auto failure = convert(file, std::move(bytes))) {
      if (file.given) return failure;
      continue;
    }
    if (setup_.linked == linked_files::bound) follow_links(parts_.size() - 1);
  }
  resolve();
  return std::nullopt;
}

// Finds a part by the way a link spells its file, from the strictest match to the loosest: the
// candidate paths in turn, then the end of a volume path, then the bare file name. Case is ignored
// for ASCII letters throughout. An empty name matches nothing.
std::optional<std::size_t> guide_binding::part_named(std::string_view file,
                                                     std::size_t from) const {
  if (file.empty()) return std::nullopt;
  for (const std::string& candidate :
       candidate_paths(file, folder_of(parts_[from].path), folder_of(parts_.front().path))) {
    const auto found = parts_by_path_.find(ascii_lowered(candidate));
    if (found == parts_by_path_.end()) continue;
    // Of parts whose paths differ in case only: the one spelt so, else the first in byte order.
    const std::vector<std::size_t>& spellings = found->second;
    const auto exact = std::find_if(spellings.begin(), spellings.end(), [&](std::size_t part) {
      return parts_[part].path == candidate;
    });
    if (exact != spellings.end()) return *exact;
    // With parts "/p/Readme" and "/p/README" and the candidate "/p/readme", neither is spelt so,
    // and "/p/README" wins because "E" sorts before "e". The choice does not depend on the order
    // of binding.
    return *std::min_element(spellings.begin(), spellings.end(), [&](std::size_t a, std::size_t b) {
      return parts_[a].path < parts_[b].path;
    });
  }
  const std::optional<std::string_view> path = volume_path(file);
  const auto same_name = parts_by_name_.find(ascii_lowered(file_name_of(path.value_or(file))));
  if (same_name == parts_by_name_.end()) return std::nullopt;
  if (path) {
    // The slash in front makes the match begin at a folder's name: "b/x.guide" fits "/a/b/x.guide"
    // but not "/a/ab/x.guide".
    const std::string ending = ascii_lowered("/" + std::string(*path));
    for (const std::size_t part : same_name->second) {
      if (ascii_lowered(parts_[part].path).ends_with(ending)) return part;
    }
  }
  // Else the one part of that name, if only one has it.
  if (same_name->second.size() == 1) return same_name->second.front();
  // Several parts share the name and nothing tells them apart, so none is picked; resolve() then
  // asks the disk.
  return std::nullopt;
}

std::uint64_t guide_binding::line_of(std::size_t part, std::uint64_t offset) {
  std::vector<std::uint64_t>& ends = line_ends_[part];
  // The ends are gathered at the first question about a part. The text's size is stored even for a
  // text without newlines, so an empty list can only mean that it is not filled yet.
  if (ends.empty()) {
    const std::string& text = parts_[part].decoded.text;
    for (std::size_t at = text.find('\n'); at != text.npos; at = text.find('\n', at + 1)) {
      ends.push_back(at);
    }
    ends.push_back(text.size());
  }
  return static_cast<std::uint64_t>(std::lower_bound(ends.begin(), ends.end(), offset) -
                                    ends.begin()) +
         1;
}

void guide_binding::lose(std::size_t part,
                         const link_entry& link,
                         lost_reason reason,
                         std::string node,
                         std::string file,
                         std::string problem) {
  if (link.part != label_part::first) return;
  lost_.push_back({part,
                   line_of(part, link.label.offset),
                   text_string(link.label.bytes, link.label.offset, parts_[part].decoded),
                   link.target,
                   reason,
                   std::move(node),
                   std::move(file),
                   std::move(problem)});
}

std::optional<std::size_t> guide_binding::part_of_file(std::string_view file,
                                                       std::string_view from_folder,
                                                       std::string_view spelled) {
  const disk_file& found = on_disk(file, from_folder, spelled);
  if (found.lookup.outcome != disk_outcome::found || found.refused) return std::nullopt;
  const auto part = parts_by_file_.find({found.status.st_dev, found.status.st_ino});
  if (part == parts_by_file_.end()) return std::nullopt;
  return part->second;
}

lost_reason guide_binding::unbound_reason(std::string_view file,
                                          std::string_view from_folder,
                                          std::string_view spelled) {
  const disk_file& found = on_disk(file, from_folder, spelled);
  switch (found.lookup.outcome) {
    case disk_outcome::missing: return lost_reason::no_such_file;
    case disk_outcome::outside: return lost_reason::outside_package;
    case disk_outcome::not_regular: return lost_reason::not_guide_or_text;
    case disk_outcome::found: break;
  }
  if (found.refused) return *found.refused;
  if (const auto left = left_out_.find(found.lookup.path); left != left_out_.end()) {
    return left->second;
  }
  return found.kind == file_kind::other ? lost_reason::not_guide_or_text : lost_reason::not_bound;
}

void guide_binding::resolve() {
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    parts_by_path_[ascii_lowered(parts_[part].path)].push_back(part);
    parts_by_name_[ascii_lowered(file_name_of(parts_[part].path))].push_back(part);
    const struct stat& status = parts_[part].status;
    if (S_ISREG(status.st_mode))
      parts_by_file_.emplace(std::pair{status.st_dev, status.st_ino}, part);
  }
  std::vector<nodes_by_name<std::uint64_t>> nodes(parts_.size());
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    for (const node_entry& node : parts_[part].structure.nodes) {
      nodes[part].add(node.name.bytes, node.page);
    }
  }
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    bound_part& holder = parts_[part];
    for (const link_entry& link : holder.structure.links) {
      if (link.way == link_way::command) {
        const std::string_view shown = viewer_file_of(link.target);
        if (shown.empty()) {
          lose(part, link, lost_reason::runs_command);
        } else {
          resolve_shown_file(part, link, shown);
        }
        continue;
      }
      const link_target target = split_target(link.target);
      // A picture linked by its whole path, without a node ('link pics/a.iff'), where the
      // target names no node of a file bound.
      const auto picture = [&](bool by_disk) {
        return picture_named(part, link, link.target, by_disk);
      };
      if (target.where == target_file::no_file) {
        lose(part, link, lost_reason::no_such_file);
        continue;
      }
      std::size_t goes_to = part;
      if (target.where == target_file::other_file) {
        std::optional<std::size_t> found = bound_part_named(part, link, target.file, true);
        if (!found) {
          if (const auto whole = picture(names_folder(part, link, target.file))) {
            holder.links.push_back({link.begin, link.end, *whole, 1});
            continue;
          }
        }
        if (!found) {
          lose_file(part, link, file_meant(part, link, target.file), std::string(target.node));
          continue;
        }
        goes_to = *found;
      }
      const bound_part& destination = parts_[goes_to];
      std::optional<std::uint64_t> page;
      if (destination.kind != part_kind::guide) {
        page = 1;  // any node of a text is its one page, and a picture has one sheet
      } else if (const std::uint64_t* first = nodes[goes_to].find(target.node)) {
        page = *first;
      } else if (target.where == target_file::other_file && ascii_lowered(target.node) == "main" &&
                 !destination.structure.nodes.empty()) {
        page = destination.structure.nodes.front().page;  // FILE/main: its first node
      }
      if (!page) {
        const auto whole = target.where == target_file::this_guide ? picture(true) : std::nullopt;
        if (whole) {
          holder.links.push_back({link.begin, link.end, *whole, 1});
          continue;
        }
        if (target.where == target_file::this_guide && whole_left_out(part, link)) {
          lose_file(part, link, link.target, {});
          continue;
        }
        lose(part, link, lost_reason::no_such_node, std::string(target.node), destination.name);
        continue;
      }
      holder.links.push_back({link.begin, link.end, goes_to, *page});
    }
  }
}

const guide_binding::disk_file& guide_binding::whole_on_disk(std::size_t part,
                                                             const link_entry& link) {
  const bound_part& holder = parts_[part];
  return on_disk(link.target, folder_of(holder.path), target_letters(holder, link, link.target));
}

bool guide_binding::whole_left_out(std::size_t part, const link_entry& link) {
  const disk_file& whole = whole_on_disk(part, link);
  return whole.lookup.outcome == disk_outcome::found &&
         (whole.kind == file_kind::picture || left_out_.count(whole.lookup.path) != 0);
}

std::string_view guide_binding::file_meant(std::size_t part,
                                           const link_entry& link,
                                           std::string_view file) {
  return names_folder(part, link, file) &&
                 whole_on_disk(part, link).lookup.outcome != disk_outcome::missing
             ? std::string_view(link.target)
             : file;
}

bool guide_binding::names_folder(std::size_t part, const link_entry& link, std::string_view file) {
  const bound_part& holder = parts_[part];
  return on_disk(file, folder_of(holder.path), target_letters(holder, link, file)).lookup.outcome ==
         disk_outcome::not_regular;
}

void guide_binding::lose_file(std::size_t part,
                              const link_entry& link,
                              std::string_view file,
                              std::string node) {
  const bound_part& holder = parts_[part];
  const std::string letters = target_letters(holder, link, file);
  const lost_reason reason = unbound_reason(file, folder_of(holder.path), letters);
  std::string problem;
  if (reason == lost_reason::not_picture) {
    const auto found =
        picture_problems_.find(on_disk(file, folder_of(holder.path), letters).lookup.path);
    if (found != picture_problems_.end()) problem = found->second;
  }
  lose(part, link, reason, std::move(node), std::string(file), std::move(problem));
}

std::optional<std::size_t> guide_binding::bound_part_named(std::size_t part,
                                                           const link_entry& link,
                                                           std::string_view file,
                                                           bool by_disk) {
  if (const std::optional<std::size_t> found = part_named(file, part)) return found;
  if (!by_disk) return std::nullopt;
  const bound_part& holder = parts_[part];
  return part_of_file(file, folder_of(holder.path), target_letters(holder, link, file));
}

std::optional<std::size_t> guide_binding::picture_named(std::size_t part,
                                                        const link_entry& link,
                                                        std::string_view file,
                                                        bool by_disk) {
  const std::optional<std::size_t> found = bound_part_named(part, link, file, by_disk);
  if (!found || parts_[*found].kind != part_kind::picture) return std::nullopt;
  return found;
}

void guide_binding::resolve_shown_file(std::size_t part,
                                       const link_entry& link,
                                       std::string_view file) {
  const std::optional<std::size_t> found = bound_part_named(part, link, file, true);
  if (!found) {
    lose_file(part, link, file, {});
    return;
  }
  // A guide shown opens at its first node; a text or a picture has one page.
  const bound_part& destination = parts_[*found];
  std::uint64_t page = 1;
  if (destination.kind == part_kind::guide && !destination.structure.nodes.empty()) {
    page = destination.structure.nodes.front().page;
  }
  parts_[part].links.push_back({link.begin, link.end, *found, page});
}

std::size_t guide_binding::letters_beyond_windows_1252() const {
  std::size_t beyond = 0;
  for (const bound_part& part : parts_) beyond += part.letters_beyond;
  return beyond;
}

namespace {

/// The prefix of a part's page labels, where the PDF binds several: its file name, less
/// ".guide" for a guide, and a space.
std::string label_prefix(const bound_part& part) {
  if (part.name == "-") return "stdin ";
  std::string name = name_letters(file_name_of(part.path), ' ');
  // The length test keeps a file named just ".guide" from losing its whole name. "Main.GUIDE"
  // becomes "Main " as a prefix.
  if (part.kind == part_kind::guide && name.size() > 6 && ascii_lowered(name).ends_with(".guide")) {
    name.resize(name.size() - 6);
  }
  return name + " ";
}

/// A part's entry in the outline: a guide's database name, else its file name (a text, whose
/// commands are not read, has none).
std::string outline_title(const bound_part& part) {
  const guide_string& database = part.structure.database;
  std::string title = text_string(database.bytes, database.offset, part.decoded);
  return title.empty() ? name_letters(file_name_of(part.path), ' ') : title;
}

}  // namespace

std::vector<printed_guide> guide_binding::printed_parts(title_pages titles) const {
  std::vector<printed_guide> printed;
  for (std::size_t index = 0; index < parts_.size(); ++index) {
    const bound_part& part = parts_[index];
    const bool alone = parts_.size() == 1;
    printed.push_back({part.document,
                       part.structure,
                       part.decoded,
                       part.links,
                       alone ? "" : label_prefix(part),
                       outline_title(part),
                       part.letters_beyond > 0 ? typeface::dejavu : typeface::courier,
                       part.kind == part_kind::guide ? titles : title_pages::left_out,
                       markup_of(setup_.lines),
                       {},
                       part.shown_by});
    if (part.kind == part_kind::picture) {
      printed.back().picture = [this, index] { return picture_of(index); };
    }
  }
  return printed;
}

namespace {

/// How a kind of lost link reads in the closing line, for one and for more.
struct reason_words {
  lost_reason reason;
  const char* one;
  const char* more;
};
constexpr reason_words summary_words[] = {
    {lost_reason::no_such_file, "a file not found", "files not found"},
    {lost_reason::not_guide_or_text,
     "a file that is neither a guide nor text",
     "files that are neither guides nor text"},
    {lost_reason::not_bound, "a file not bound (-f binds it)", "files not bound (-f binds them)"},
    {lost_reason::outside_package,
     "a file outside the package folder (--root)",
     "files outside the package folder (--root)"},
    {lost_reason::no_such_node, "a node that does not exist", "nodes that do not exist"},
    {lost_reason::unreadable, "a file it may not read", "files it may not read"},
    {lost_reason::not_picture, "a picture it cannot read", "pictures it cannot read"},
    {lost_reason::runs_command, "a command it does not run", "commands it does not run"},
    {lost_reason::empty_file, "an empty file", "empty files"},
};

}  // namespace

// Two links to missing files and one to a missing node give "3 links lead nowhere: 2 to files not
// found, 1 to a node that does not exist". Reasons that did not occur are skipped, and no lost
// links give an empty string.
std::string lost_summary(const std::vector<lost_link>& lost, lost_report report) {
  if (lost.empty()) return {};
  std::string line = std::to_string(lost.size());
  line += lost.size() == 1 ? " link leads nowhere: " : " links lead nowhere: ";
  bool first = true;
  for (const reason_words& words : summary_words) {
    const auto count = static_cast<std::size_t>(
        std::count_if(lost.begin(), lost.end(), [&](const lost_link& link) {
          return link.reason == words.reason;
        }));
    if (count == 0) continue;
    if (!first) line += ", ";
    line += std::to_string(count);
    line += " to ";
    line += count == 1 ? words.one : words.more;
    first = false;
  }
  if (report == lost_report::counted) line += " (-v lists them)";
  return line;
}

std::string lost_line(const lost_link& link, const bound_part& holder) {
  std::string why;
  switch (link.reason) {
    case lost_reason::no_such_file: why = "no such file"; break;
    case lost_reason::not_guide_or_text: why = "not a guide or text"; break;
    case lost_reason::not_bound: why = "not bound (-f binds it)"; break;
    case lost_reason::outside_package: why = "outside the package folder (--root)"; break;
    case lost_reason::unreadable: why = "cannot be read"; break;
    case lost_reason::not_picture: why = "not a picture it can read: " + link.problem; break;
    case lost_reason::runs_command: why = "runs a command: not printed"; break;
    case lost_reason::empty_file: why = "an empty file"; break;
    case lost_reason::no_such_node:
      why = "no node " + name_letters(link.node, '?') + " in " + shown_name(link.file);
      break;
  }
  return shown_name(holder.name) + ":" + std::to_string(link.line) + ": \"" +
         name_letters(link.label, '?') + "\" -> " + name_letters(link.target, '?') + ": " + why;
}

}  // namespace guideprint::pdf
