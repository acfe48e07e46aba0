#include "pdf/archive_package.h"

#ifdef GUIDEPRINT_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <locale.h>
#endif

#include <algorithm>
#include <memory>

#include "guide/commands.h"
#include "pdf/amiga_paths.h"
#include "pdf/memory_room.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

archive_kind archive_kind_of(std::string_view start) {
  if (start.size() >= 7 && start[2] == '-' && start[3] == 'l' &&
      (start[4] == 'h' || start[4] == 'z') && start[6] == '-') {
    return archive_kind::lha;
  }
  return start.starts_with("LZX") ? archive_kind::lzx : archive_kind::none;
}

std::string member_path(std::string_view name) {
  std::string path;
  std::size_t at = 0;
  while (at <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", at), name.size());
    const std::string_view part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    if (!path.empty()) path += '/';
    path += part;
  }
  return name_letters(path, '?');
}

#ifdef GUIDEPRINT_ARCHIVES
namespace {

/// libarchive's calls, from the library as it is loaded when an archive is first read: it
/// brings libxml2 and ICU with it, which would take some 40 MB of address space from every run.
struct libarchive_calls {
  decltype(&::archive_read_new) read_new;
  decltype(&::archive_read_free) read_free;
  decltype(&::archive_read_support_format_lha) support_format_lha;
  decltype(&::archive_read_set_options) set_options;
  decltype(&::archive_read_open_fd) open_fd;
  decltype(&::archive_read_open_memory) open_memory;
  decltype(&::archive_read_next_header) next_header;
  decltype(&::archive_read_data) read_data;
  decltype(&::archive_read_data_skip) data_skip;
  decltype(&::archive_error_string) error_string;
  decltype(&::archive_entry_pathname) entry_pathname;
  decltype(&::archive_entry_filetype) entry_filetype;
  decltype(&::archive_entry_size) entry_size;
};

/// The space a run needs to load libarchive and what it brings: short of it, a failed load is
/// memory running out.
constexpr std::size_t libarchive_room = std::size_t{96} << 20;

/// Sets `slot` to the call `name` of `library`; false where it has none.
template <typename Call>
bool take(void* library, const char* name, Call& slot) {
  slot = reinterpret_cast<Call>(dlsym(library, name));
  return slot != nullptr;
}

/// libarchive's calls, loaded once; null with `problem` set where it cannot be loaded. Throws
/// std::bad_alloc where that is for want of memory.
const libarchive_calls* libarchive(std::string& problem) {
  static libarchive_calls calls;
  static bool loaded = false;
  if (loaded) return &calls;
  void* library = dlopen(GUIDEPRINT_LIBARCHIVE, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (!room_for(libarchive_room)) throw std::bad_alloc();
    const char* said = dlerror();
    problem = std::string("archives cannot be read: ") + (said != nullptr ? said : "no libarchive");
    return nullptr;
  }
  loaded = take(library, "archive_read_new", calls.read_new) &&
           take(library, "archive_read_free", calls.read_free) &&
           take(library, "archive_read_support_format_lha", calls.support_format_lha) &&
           take(library, "archive_read_set_options", calls.set_options) &&
           take(library, "archive_read_open_fd", calls.open_fd) &&
           take(library, "archive_read_open_memory", calls.open_memory) &&
           take(library, "archive_read_next_header", calls.next_header) &&
           take(library, "archive_read_data", calls.read_data) &&
           take(library, "archive_read_data_skip", calls.data_skip) &&
           take(library, "archive_error_string", calls.error_string) &&
           take(library, "archive_entry_pathname", calls.entry_pathname) &&
           take(library, "archive_entry_filetype", calls.entry_filetype) &&
           take(library, "archive_entry_size", calls.entry_size);
  if (!loaded) problem = "archives cannot be read: libarchive lacks a call it needs";
  return loaded ? &calls : nullptr;
}

/// Frees a libarchive reader.
struct archive_closer {
  const libarchive_calls* calls;
  void operator()(archive* reader) const { calls->read_free(reader); }
};
using archive_reader = std::unique_ptr<archive, archive_closer>;

/// A reader of LHA archives only, by `calls`: no other format, no archive inside one opened. Its
/// names are
/// taken as Latin-1, each byte one letter, so that every name reads and its bytes come back
/// (names_as_written).
archive_reader lha_reader(const libarchive_calls& calls) {
  archive_reader reader(calls.read_new(), archive_closer{&calls});
  if (!reader) throw std::bad_alloc();
  calls.support_format_lha(reader.get());
  calls.set_options(reader.get(), "lha:hdrcharset=ISO-8859-1");
  return reader;
}

/// While it lives, this thread's letters are UTF-8's, as libarchive needs them to give a name
/// beyond ASCII at all; the locale before is restored after.
class utf8_letters {
 public:
  utf8_letters() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (locale_ != locale_t{}) before_ = uselocale(locale_);
  }
  ~utf8_letters() {
    if (locale_ == locale_t{}) return;
    uselocale(before_);
    freelocale(locale_);
  }
  utf8_letters(const utf8_letters&) = delete;
  utf8_letters& operator=(const utf8_letters&) = delete;

 private:
  locale_t locale_;
  locale_t before_{};
};

/// The bytes of a name that libarchive read as Latin-1 and gives in UTF-8: each letter's byte;
/// the name as given where a letter lies beyond Latin-1 (a name it read as UTF-8 itself).
std::string names_as_written(std::string_view utf8) {
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      bytes += static_cast<char>(byte);
    } else if ((byte == 0xC2 || byte == 0xC3) && at + 1 < utf8.size()) {
      bytes +=
          static_cast<char>((byte & 0x03) << 6 | (static_cast<unsigned char>(utf8[++at]) & 0x3F));
    } else {
      return std::string(utf8);
    }
  }
  return bytes;
}

/// The problem libarchive reports for `reader`.
std::string damaged(const libarchive_calls& calls, archive* reader) {
  const char* said = calls.error_string(reader);
  return std::string("a damaged archive (") + (said != nullptr ? said : "it cannot be read") + ")";
}

/// Reads the data of the member at `reader`'s current header into `member`: up to
/// most_member_bytes, kept where it is a guide, text or picture and `room` is left of
/// most_kept_bytes. False where the data is damaged.
bool read_data(const libarchive_calls& calls,
               archive* reader,
               std::int64_t declared,
               std::size_t& room,
               archive_member& member) {
  if (declared > static_cast<std::int64_t>(most_member_bytes)) {
    member.too_large = true;
    return calls.data_skip(reader) == ARCHIVE_OK;
  }
  std::string bytes;
  char piece[1 << 16];
  for (;;) {
    const la_ssize_t count = calls.read_data(reader, piece, sizeof piece);
    if (count < 0) return false;
    if (count == 0) break;
    if (bytes.size() + static_cast<std::size_t>(count) > most_member_bytes) {
      member.too_large = true;
      return calls.data_skip(reader) == ARCHIVE_OK;
    }
    bytes.append(piece, static_cast<std::size_t>(count));
  }
  member.kind = kind_of(bytes);
  if (member.kind == file_kind::other) return true;  // nothing to print or show: not kept
  if (bytes.size() > room) {
    member.too_large = true;
    return true;
  }
  room -= bytes.size();
  member.bytes = std::move(bytes);
  return true;
}

/// Reads every member of the archive `reader` was opened on.
archive_contents read_members(const libarchive_calls& calls, archive* reader, int opened) {
  archive_contents contents;
  if (opened != ARCHIVE_OK) {
    contents.problem = damaged(calls, reader);
    return contents;
  }
  std::size_t listed = 0, room = most_kept_bytes;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = calls.next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN || ++listed > most_members) {
      contents.problem = status < ARCHIVE_WARN
                             ? damaged(calls, reader)
                             : "it holds more than " + std::to_string(most_members) + " members";
      contents.members.clear();
      return contents;
    }
    const char* name = calls.entry_pathname(entry);
    archive_member member{
        member_path(names_as_written(name != nullptr ? name : "")), file_kind::other, {}, false, 0};
    if (calls.entry_filetype(entry) != AE_IFREG || member.path.empty()) continue;
    if (!read_data(calls, reader, calls.entry_size(entry), room, member)) {
      contents.problem = damaged(calls, reader);
      contents.members.clear();
      return contents;
    }
    contents.members.push_back(std::move(member));
  }
  return contents;
}

/// Reads the archive that `open` opens a reader on (returning libarchive's status).
template <typename Open>
archive_contents read_opened(Open open) {
  std::string problem;
  const libarchive_calls* calls = libarchive(problem);
  if (calls == nullptr) return {{}, problem};
  const utf8_letters letters;
  archive_reader reader = lha_reader(*calls);
  const int opened = open(*calls, reader.get());
  return read_members(*calls, reader.get(), opened);
}

}  // namespace

archive_contents read_archive(int descriptor) {
  return read_opened([descriptor](const libarchive_calls& calls, archive* reader) {
    return calls.open_fd(reader, descriptor, 1 << 16);
  });
}

archive_contents read_archive(std::string_view bytes) {
  return read_opened([bytes](const libarchive_calls& calls, archive* reader) {
    return calls.open_memory(reader, bytes.data(), bytes.size());
  });
}

#else

archive_contents read_archive(int) {
  return {{}, "archives are not built in (libarchive was not found)"};
}

archive_contents read_archive(std::string_view) {
  return {{}, "archives are not built in (libarchive was not found)"};
}

#endif

archive_package::archive_package(std::string root, archive_contents contents)
    : root_(std::move(root)), members_(std::move(contents.members)) {
  for (std::size_t index = 0; index < members_.size(); ++index) {
    members_[index].index = index;
    const std::string& path = members_[index].path;
    member_of_path_[path] = index;  // a path held twice: its last member, as unpacking leaves it
    // Each folder on the way lists the next name.
    std::string_view rest = path;
    std::string folder;
    for (;;) {
      const std::size_t slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      std::vector<std::string>& spellings = folders_[folder][ascii_lowered(name)];
      if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) {
        spellings.insert(std::upper_bound(spellings.begin(), spellings.end(), name), name);
      }
      if (slash == rest.npos) break;
      folder += (folder.empty() ? "" : "/") + name;
      rest.remove_prefix(slash + 1);
    }
  }
}

disk_lookup archive_package::find(std::string_view file,
                                  std::string_view from_folder,
                                  std::string_view first_folder) const {
  bool any_inside = false, not_regular = false;
  for (const std::string& candidate : candidate_paths(file, from_folder, first_folder)) {
    if (!lies_in(candidate, root_)) continue;
    any_inside = true;
    std::string found;  // its names as the archive spells them
    bool there = true;
    for (const std::string_view name : names_of(std::string_view(candidate).substr(root_.size()))) {
      if (name.empty()) continue;
      const std::string* spelled = spelling_in(found, name);
      if (spelled == nullptr) {
        there = false;
        break;
      }
      found += (found.empty() ? "" : "/") + *spelled;
    }
    if (!there) continue;
    if (member_of_path_.count(found) != 0) return {disk_outcome::found, root_ + "/" + found};
    if (folders_.count(found) != 0) not_regular = true;
  }
  if (!any_inside) return {disk_outcome::outside, {}};
  return {not_regular ? disk_outcome::not_regular : disk_outcome::missing, {}};
}

const std::string* archive_package::spelling_in(const std::string& folder,
                                                std::string_view name) const {
  const auto listed = folders_.find(folder);
  if (listed == folders_.end()) return nullptr;
  const auto match = listed->second.find(ascii_lowered(name));
  if (match == listed->second.end()) return nullptr;
  const std::vector<std::string>& names = match->second;
  const auto exact = std::find(names.begin(), names.end(), name);
  return exact != names.end() ? &*exact : &names.front();
}

const archive_member* archive_package::member_at(std::string_view path) const {
  if (!lies_in(path, root_) || path.size() <= root_.size() + 1) return nullptr;
  const auto found = member_of_path_.find(std::string(path.substr(root_.size() + 1)));
  return found == member_of_path_.end() ? nullptr : &members_[found->second];
}

namespace {

/// The folder of a member's `path`, relative to the archive's root ("" at the top).
std::string_view member_folder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? std::string_view() : path.substr(0, slash);
}

/// The file names, in lower case, that the links of `guide` name (the file of FILE/NODE, and
/// the whole target of a link without a node of its own).
std::vector<std::string> linked_names(std::string_view guide) {
  std::vector<std::string> names;
  for (std::size_t at = guide.find("@{"); at != guide.npos; at = guide.find("@{", at + 2)) {
    const std::size_t line_end = std::min(guide.find('\n', at), guide.size());
    const std::string_view line = guide.substr(0, line_end);
    const std::optional<viewer_command> command = viewer_command_at(line, at);
    if (!command || !command->labelled) continue;
    const std::string_view target = link_target_of(
        line.substr(command->words_begin, command->words_end - command->words_begin));
    const link_target split = split_target(target);
    for (const std::string_view file : {split.file, target}) {
      if (!file.empty()) names.push_back(ascii_lowered(file_name_of(file)));
    }
  }
  return names;
}

}  // namespace

std::optional<std::string> archive_package::start_guide() const {
  // The guides at the top; else, where the top holds one folder and no file, in that folder.
  std::string folder;
  const auto top = folders_.find("");
  if (top != folders_.end() && top->second.size() == 1 && top->second.begin()->second.size() == 1 &&
      folders_.count(top->second.begin()->second.front()) != 0 &&
      member_of_path_.count(top->second.begin()->second.front()) == 0) {
    folder = top->second.begin()->second.front();
  }
  std::vector<const archive_member*> guides;
  std::vector<std::pair<std::string, const archive_member*>> linked;  // a name, and by whom
  for (const archive_member& member : members_) {
    if (member.kind != file_kind::guide || member_of_path_.at(member.path) != member.index)
      continue;
    for (std::string& name : linked_names(member.bytes))
      linked.emplace_back(std::move(name), &member);
    if (member_folder(member.path) == folder) guides.push_back(&member);
  }
  if (guides.empty()) return std::nullopt;
  std::sort(guides.begin(), guides.end(), [](const archive_member* a, const archive_member* b) {
    return a->path < b->path;
  });
  for (const archive_member* guide : guides) {
    const std::string name = ascii_lowered(file_name_of(guide->path));
    const bool linked_to = std::any_of(linked.begin(), linked.end(), [&](const auto& link) {
      return link.second != guide && link.first == name;
    });
    if (!linked_to) return root_ + "/" + guide->path;
  }
  return root_ + "/" + guides.front()->path;
}

}  // namespace guideprint::pdf
