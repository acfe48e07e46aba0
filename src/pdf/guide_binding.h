#pragma once

// Guides bound into one PDF: each file once, read, decoded and converted, the files its links
// name followed on disk with -f (the guides and the texts among them), its links resolved to
// the parts they lead to, and a report of those that lead nowhere.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "guide/reading_layout.h"
#include "pdf/archive_package.h"
#include "pdf/character_set.h"
#include "pdf/guide_file.h"
#include "pdf/guide_structure.h"
#include "pdf/package_disk.h"
#include "pdf/pdf_document.h"
#include "pdf/pictures.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

/// How the guides are bound: how their bytes are read, how their lines are taken, whether the
/// files their links name are bound too (-f) and where those may be (--root), where names
/// start from, and the output file, which no guide may be.
/// Which files a binding takes: those named alone, or those their links name as well (-f).
enum class linked_files { left_out, bound };

/// What is said of the links that lead nowhere: a count by why, or a line for each besides
/// (-v).
enum class lost_report { counted, listed };

struct binding_setup {
  guide_encoding encoding = guide_encoding::automatic;
  character_set named_set = windows_1252();  // for guide_encoding::single_byte
  line_rule lines = line_rule::reading_layout;
  linked_files linked = linked_files::left_out;
  std::string root;            // the package folder; empty: the first guide's
  std::string current_folder;  // absolute
  std::string output = "-";    // "-": standard output
  // Called with a found file's path just before it is opened again to be read; for tests that
  // change the disk between the lookup and the read, as another program may.
  std::function<void(const std::string& path)> before_reading_found;
};

/// How a binding reads markup: the viewer's names in the reading layout, and the printer's
/// first letters where it prints the printer's pages (-P).
constexpr markup_rule markup_of(line_rule lines) {
  return lines == line_rule::reading_layout ? markup_rule::viewer_names
                                            : markup_rule::printer_letters;
}

/// What a bound part is drawn from: a guide, a text that a link names, printed as it stands,
/// one node titled by its file name, or a picture a link shows, on a sheet of its own under a
/// header of its file name.
enum class part_kind { guide, text, picture };

/// The largest picture file read: larger ones are not drawn.
inline constexpr std::size_t most_picture_bytes = std::size_t{128} << 20;

/// A file bound into the PDF and what its reading and its conversion made of it.
struct bound_part {
  std::string name;  // as given, or the path -f found it at
  std::string path;  // absolute
  struct stat status {};
  part_kind kind = part_kind::guide;
  decoded_guide decoded;
  std::size_t letters_beyond = 0;  // of decoded, beyond Windows-1252
  guide_structure structure;
  std::string document;                 // the conversion's
  std::vector<part_link> links;         // resolved, once every part is bound
  std::optional<std::size_t> shown_by;  // a picture found by -f: the part that first shows it
  std::string picture_bytes;            // a picture given in memory (tests, the fuzzer)
};

/// Why a link leads nowhere.
enum class lost_reason {
  no_such_file,       // no file of that name where a viewer looks
  not_guide_or_text,  // a picture, a sound, a program
  not_bound,          // a guide or text on disk that -f would bind
  outside_package,    // a file outside the package folder
  no_such_node,       // the file has no node of that name, or a guide found has none at all
  unreadable,         // a file the user may not read, or that cannot be read
  not_picture,        // a picture that cannot be drawn: damaged, cut short, too large
  runs_command,       // a button that runs a command line, other than a picture viewer's
  empty_file,         // a file that holds nothing
};

/// A link that leads nowhere, where its guide holds it, and why.
struct lost_link {
  bool operator==(const lost_link&) const = default;

  std::size_t part = 0;
  std::uint64_t line = 0;  // of the guide, from 1
  std::string label;       // its letters, in UTF-8
  std::string target;      // as the guide writes it
  lost_reason reason = lost_reason::no_such_file;
  std::string node;     // for no_such_node: the node named
  std::string file;     // for no_such_node: the file that lacks it, as a part's name
  std::string problem;  // for not_picture: what is wrong with it
};

/// A failure that ends the run: its exit status and the one line that says why.
struct binding_failure {
  int status = 0;
  std::string message;
};

/// The guides of one run: those given first, in order, each file once, then with -f those
/// their links name, breadth first.
class guide_binding {
 public:
  explicit guide_binding(binding_setup setup);

  /// Adds the guide (or text) `name` given on the command line ("-": standard input, which is
  /// read now). Fails when it cannot be opened, or is the output itself.
  std::optional<binding_failure> add(const std::string& name);
  /// Adds a file held in memory under `name`, as if given (tests and the fuzzer).
  void add_bytes(const std::string& name, std::string bytes);
  /// Reads and converts every part, adding with -f the files their links name, then resolves
  /// their links. Fails when a part given cannot be read or is neither a guide with a node nor
  /// a text; a file -f finds that cannot be bound is left out, its links reported.
  std::optional<binding_failure> bind();

  const std::deque<bound_part>& parts() const { return parts_; }
  /// The parts as the drawing takes them, each in the fonts its letters need (DejaVu Sans Mono
  /// where they go beyond Windows-1252), a text without its title page, the guides' as
  /// `titles` says; their labels prefixed with their file names where there are more than one.
  std::vector<printed_guide> printed_parts(title_pages titles) const;
  /// The pixels of the picture part `part`, decoded again from its file for drawing; the
  /// problem where the file is gone or changed since it was bound.
  picture_result picture_of(std::size_t part) const;
  /// Letters of all the parts that Windows-1252, and so the built-in fonts, lack.
  std::size_t letters_beyond_windows_1252() const;
  /// The links that lead nowhere, in the order of the parts and their links; each label once,
  /// however many rows it is folded across.
  const std::vector<lost_link>& lost_links() const { return lost_; }
  /// A line for each part with a macro whose expansion was refused: 'FILE:LINE: macro "x"
  /// expands too far: printed unexpanded'.
  const std::vector<std::string>& macro_notes() const { return macro_notes_; }

 private:
  /// A file to bind, before it is read.
  struct pending {
    std::string name;
    std::string path;
    struct stat status {};
    bool given = true;                  // on the command line; else found by -f
    std::optional<std::string> bytes;   // read already (standard input, memory)
    file_kind kind = file_kind::guide;  // what a file found by -f was when first opened
  };
  /// What a link's file is on disk, and for one found there, what kind of file it is when
  /// opened, which file (its status), or why it could not be opened.
  struct disk_file {
    disk_lookup lookup;
    file_kind kind = file_kind::other;
    struct stat status {};
    std::optional<lost_reason> refused;
  };

  bool is_bound(const struct stat& status) const;
  /// Whether `name` is a regular file that is an archive by its first bytes.
  bool names_archive(const std::string& name) const;
  /// Takes the archive `name` as the package, from its guide `member` (in any case), else from
  /// its start_guide. Fails where it is not alone, cannot be read (LZX, damaged) or holds no
  /// such guide.
  std::optional<binding_failure> add_archive(const std::string& name, const std::string& member);
  /// The bytes of the archive's member at `path`; none without an archive.
  std::optional<std::string> member_bytes(const std::string& path) const;
  std::optional<binding_failure> read_part(pending& file, std::string& bytes);
  std::optional<binding_failure> convert(pending& file, std::string bytes);
  /// What the disk has for a link's file `target_file` (bytes of the guide's set), named from
  /// `from_folder`: by those bytes, else by `spelled`, its letters in UTF-8.
  const disk_file& on_disk(std::string_view target_file,
                           std::string_view from_folder,
                           std::string_view spelled);
  /// With -f, binds what the links of part `index` name.
  void follow_links(std::size_t index);
  /// With -f, binds the file that `file` names from a link of part `index` where it is a
  /// picture not bound yet (queueing a guide or text where `any_kind`); what the disk has of
  /// that name.
  disk_outcome follow_file(std::size_t index,
                           const link_entry& link,
                           std::string_view file,
                           bool any_kind);
  /// Reads and decodes the picture `file` found on disk; on success binds it as the part after
  /// the parts bound so far, shown by part `shown_by`; else keeps why it is left out.
  void bind_picture(const disk_file& file, std::size_t shown_by);
  /// A picture's part, named `name` at `path`: one page under a header of its file name.
  bound_part picture_part(const std::string& name,
                          const std::string& path,
                          const struct stat& status) const;
  /// The bound part that a link of `part` names as the file `file`: by the paths of the parts,
  /// and with `by_disk` as the file the disk has by another name; none where none is bound.
  std::optional<std::size_t> bound_part_named(std::size_t part,
                                              const link_entry& link,
                                              std::string_view file,
                                              bool by_disk);
  /// The bound picture part that a link of `part` names as the file `file` (by the paths of the
  /// parts, and with `by_disk` as the file the disk has by another name); none where no picture
  /// of that name is bound.
  std::optional<std::size_t> picture_named(std::size_t part,
                                           const link_entry& link,
                                           std::string_view file,
                                           bool by_disk);
  /// Resolves the link `link` of part `part` that shows the file `file` (a viewer's): to the
  /// part bound from it, its first page, or why none is.
  void resolve_shown_file(std::size_t part, const link_entry& link, std::string_view file);
  /// What the disk has for a link's whole target taken as a file.
  const disk_file& whole_on_disk(std::size_t part, const link_entry& link);
  /// Whether a link's whole target is a picture on disk, or a file found and left out.
  bool whole_left_out(std::size_t part, const link_entry& link);
  /// The file a link to a node of `file` means: the whole target where `file` is a folder and
  /// the whole target something in it or led out of it ('link pics/a.iff'); else `file`.
  std::string_view file_meant(std::size_t part, const link_entry& link, std::string_view file);
  /// Whether `file`, named by a link of part `part`, is a folder (or other no file) on disk.
  bool names_folder(std::size_t part, const link_entry& link, std::string_view file);
  /// Tells that the link `link` of part `part` leads nowhere, for why its file `file` is not
  /// bound (with what is wrong with a picture).
  void lose_file(std::size_t part, const link_entry& link, std::string_view file, std::string node);
  /// The part that is the very file the disk has for a link's FILE, by another name (a
  /// symbolic or second hard link); none where there is none.
  std::optional<std::size_t> part_of_file(std::string_view file,
                                          std::string_view from_folder,
                                          std::string_view spelled);
  lost_reason unbound_reason(std::string_view file,
                             std::string_view from_folder,
                             std::string_view spelled);
  void resolve();
  std::optional<std::size_t> part_named(std::string_view file, std::size_t from) const;
  void lose(std::size_t part,
            const link_entry& link,
            lost_reason reason,
            std::string node = {},
            std::string file = {},
            std::string problem = {});
  std::uint64_t line_of(std::size_t part, std::uint64_t offset);

  binding_setup setup_;
  std::deque<pending> queue_;  // to read, in order
  std::deque<bound_part> parts_;
  std::set<std::pair<dev_t, ino_t>> files_seen_;           // of every regular file queued
  std::optional<package_disk> disk_;                       // made with the first guide's folder
  std::optional<archive_package> archive_;                 // the package, where an archive is given
  std::unordered_map<std::string, disk_file> disk_files_;  // by folder and name
  std::unordered_map<std::string, lost_reason> left_out_;  // found, not bound: by path
  std::unordered_map<std::string, std::string> picture_problems_;            // of pictures left out
  std::unordered_map<std::string, std::vector<std::size_t>> parts_by_path_;  // lower case
  std::unordered_map<std::string, std::vector<std::size_t>> parts_by_name_;  // lower case
  std::map<std::pair<dev_t, ino_t>, std::size_t> parts_by_file_;
  std::unordered_map<std::size_t, std::vector<std::uint64_t>> line_ends_;  // of a part's text
  std::vector<lost_link> lost_;
  std::vector<std::string> macro_notes_;
};

/// The closing line for the links that lead nowhere, by why, in the order of lost_reason, those
/// of no link left out: "26 links lead nowhere: 21 to files not found, 3 to files that are
/// neither guides nor text, 2 to nodes that do not exist", then " (-v lists them)" unless
/// `report` lists them. Empty for none.
std::string lost_summary(const std::vector<lost_link>& lost, lost_report report);

/// The line for one link that leads nowhere, held by part `holder`: 'FILE:LINE: "label" ->
/// target: why', every name with its control codes as "?".
std::string lost_line(const lost_link& link, const bound_part& holder);

}  // namespace guideprint::pdf
