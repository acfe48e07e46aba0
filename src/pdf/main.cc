// guideprint-pdf: prints hypertext guides to one PDF, one sheet per page of the document that
// guideprint makes of each, with a bookmark per node and a link over every link label, those
// that lead from one guide to another included.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "guide/driver.h"
#include "pdf/character_set.h"
#include "pdf/fonts.h"
#include "pdf/guide_input.h"
#include "pdf/guide_package.h"
#include "pdf/guide_structure.h"
#include "pdf/options.h"
#include "pdf/output_file.h"
#include "pdf/paper.h"
#include "pdf/pdf_document.h"
#include "pdf/text_encoding.h"

namespace {

using namespace guideprint;
using namespace guideprint::pdf;

// Exit statuses: the PDF is written; a guide has no node (as guideprint's); a usage error; a
// guide cannot be read; writing failed, or the PDF library did, or memory ran out.
constexpr int exit_written = 0;
constexpr int exit_usage = 2;
constexpr int exit_unreadable = 3;
constexpr int exit_failed = 5;

/// Prints one line "guideprint-pdf: ..." on standard error and returns `status`.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "guideprint-pdf: %s\n", message.c_str());
  return status;
}

/// Ends the run where it stands when the PDF library's memory runs out: the temporary file
/// goes and one line says why, as for any other run out of memory.
[[noreturn]] void end_out_of_memory() {
  remove_temporary_now();
  static constexpr char message[] = "guideprint-pdf: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
  ::_exit(exit_failed);
}

/// A guide's name in messages.
std::string guide_name(const std::string& guide) {
  return guide == "-" ? "standard input" : guide;
}

/// The output's name in messages.
std::string output_name(const options& chosen) {
  return chosen.output == "-" ? "standard output" : chosen.output;
}

/// The one line for a drawing that failed, and its status.
int drawing_failed(const pdf_result& result, const options& chosen) {
  switch (result.how) {
    case pdf_result::outcome::written: break;
    case pdf_result::outcome::out_of_memory: return fail(exit_failed, "out of memory");
    case pdf_result::outcome::library_failed: {
      char code[32];
      std::snprintf(code, sizeof code, "0x%04lX", result.code);
      return fail(exit_failed, std::string("the PDF library failed (error ") + code + ")");
    }
    case pdf_result::outcome::write_failed:
      return fail(exit_failed,
                  "cannot write " + output_name(chosen) + ": " +
                      std::strerror(static_cast<int>(result.code)));
  }
  return exit_written;
}

/// A guide bound into the PDF: its file, open until read, then what its reading and its
/// conversion made of it.
struct bound_guide {
  std::string name;    // as given, or as found on disk
  std::string path;    // absolute, for finding the guides its links name
  struct stat status;  // of its file: which file it is
  std::unique_ptr<guide_file> file;
  decoded_guide decoded;
  guide_structure structure;
  converted_guide converted;
};

/// The guides of one run, the given ones first, each file once.
class guide_package {
 public:
  guide_package(const options& chosen, std::string current_folder)
      : chosen_(chosen), current_(std::move(current_folder)) {}

  /// Opens the guide `name` and adds it, unless the same file is bound already. Returns 0, or
  /// the status of a failure, said in one line.
  int add(const std::string& name) {
    auto file = std::make_unique<guide_file>();
    if (const int error = file->open(name)) {
      return fail(exit_unreadable, "cannot read " + guide_name(name) + ": " + std::strerror(error));
    }
    const struct stat& status = file->status();
    if (names_same_file(chosen_.output, status)) {
      return fail(
          exit_usage,
          output_name(chosen_) + " is the guide " + guide_name(name) + " itself: nothing written");
    }
    if (is_bound(status)) return 0;
    guides_.push_back({name,
                       absolute_path(name == "-" ? "stdin" : name, current_),
                       status,
                       std::move(file),
                       {},
                       {},
                       {}});
    return 0;
  }

  /// Reads and converts every guide, those that -f finds among them. Returns 0, or the status
  /// of a failure, said in one line.
  int convert(const character_set& named_set) {
    for (std::size_t index = 0; index < guides_.size(); ++index) {
      bound_guide& guide = guides_[index];
      std::string bytes;
      if (const int error = guide.file->read_all(bytes)) {
        return fail(exit_unreadable,
                    "cannot read " + guide_name(guide.name) + ": " + std::strerror(error));
      }
      guide.file.reset();
      guide.decoded = decode_guide(std::move(bytes), chosen_.encoding, named_set);
      guide.converted = convert_guide_in_memory(
          guide.decoded.text,
          {document_style::overstrike, chosen_.lines, no_break_space_of(guide.decoded.set)},
          &guide.structure);
      if (guide.converted.status != exit_converted) {
        return fail(exit_no_node, guide_name(guide.name) + " has no @node line: nothing to print");
      }
      if (chosen_.follow) {
        if (const int status = follow_links(index)) return status;
      }
    }
    return 0;
  }

  std::deque<bound_guide>& guides() { return guides_; }

 private:
  /// Whether the file of `status` is bound already: the same file, by any path.
  bool is_bound(const struct stat& status) const {
    if (!S_ISREG(status.st_mode)) return false;
    return std::any_of(guides_.begin(), guides_.end(), [&](const bound_guide& guide) {
      return guide.status.st_dev == status.st_dev && guide.status.st_ino == status.st_ino;
    });
  }

  /// Adds the guides that the links of guide `index` name and that are on disk, in the order of
  /// its links; a file that is not a guide is left out.
  int follow_links(std::size_t index) {
    const std::string from_folder(folder_of(guides_[index].path));
    const std::string first_folder(folder_of(guides_.front().path));
    for (const link_entry& link : guides_[index].structure.links) {
      const link_target target = split_target(link.target);
      if (!target.in_other_file || target.file.empty()) continue;
      const std::optional<std::string> file = find_on_disk(target.file, from_folder, first_folder);
      if (!file || !is_guide_file(*file)) continue;
      if (const int status = add(*file)) return status;
    }
    return 0;
  }

  /// Whether the file at `path` is a guide, and not already bound.
  bool is_guide_file(const std::string& path) const {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || is_bound(status)) return false;
    guide_file file;
    std::string start;
    return file.open(path) == 0 && file.read_start(start, 4096) == 0 && looks_like_guide(start);
  }

  const options& chosen_;
  std::string current_;
  std::deque<bound_guide> guides_;
};

/// The label prefix of a guide bound with others: its file name less ".guide", and a space.
std::string label_prefix(const bound_guide& guide) {
  if (guide.name == "-") return "stdin ";
  std::string name(file_name_of(guide.path));
  if (name.size() > 6 && ascii_lowered(name).ends_with(".guide")) name.resize(name.size() - 6);
  return name + " ";
}

/// A guide's entry in the outline: its database name, else its file name.
std::string outline_title(const bound_guide& guide) {
  const guide_structure& structure = guide.structure;
  std::string title =
      text_string(structure.database.bytes, structure.database.offset, guide.decoded);
  return title.empty() ? std::string(file_name_of(guide.path)) : title;
}

/// Says what the PDF left out or printed in place of letters: not failures, so said only once
/// it is written.
void tell_what_was_left_out(std::deque<bound_guide>& guides,
                            std::size_t beyond,
                            bool fonts_found,
                            std::size_t not_drawn,
                            const std::vector<std::string>& unbound) {
  for (const bound_guide& guide : guides) {
    const decoded_guide& decoded = guide.decoded;
    if (decoded.replaced == 0) continue;
    std::fprintf(stderr,
                 "guideprint-pdf: %zu character%s of %s %s no letter in %s: printed as ?\n",
                 decoded.replaced,
                 decoded.replaced == 1 ? "" : "s",
                 guide_name(guide.name).c_str(),
                 decoded.replaced == 1 ? "has" : "have",
                 decoded.set.name.c_str());
  }
  if (beyond > 0 && !fonts_found) {
    const std::string whose = guides.size() == 1 ? guide_name(guides.front().name) : "the guides";
    std::fprintf(stderr,
                 "guideprint-pdf: %zu letter%s of %s beyond Windows-1252 printed as ?: install "
                 "%s to print them\n",
                 beyond,
                 beyond == 1 ? "" : "s",
                 whose.c_str(),
                 font_package);
  }
  if (not_drawn > 0) {
    std::fprintf(stderr,
                 "guideprint-pdf: %zu letter%s the embedded font cannot draw whole printed as ?\n",
                 not_drawn,
                 not_drawn == 1 ? "" : "s");
  }
  if (const std::string summary = unbound_summary(unbound); !summary.empty()) {
    std::fprintf(stderr, "guideprint-pdf: %s\n", summary.c_str());
  }
}

/// Binds the guides `chosen` names (and with -f those they link to) into one PDF, their bytes
/// letters of `named_set` where it names a set, as `setup` says. Returns the exit status,
/// having said why in one line when it is not exit_written.
int print_guides(const options& chosen, const character_set& named_set, pdf_setup setup) {
  char current[4096];
  guide_package package(chosen, ::getcwd(current, sizeof current) != nullptr ? current : "/");
  for (const std::string& name : chosen.guides) {
    if (const int status = package.add(name)) return status;
  }
  output_file output;
  if (const int error = output.open(chosen.output)) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  if (const int status = package.convert(named_set)) return status;

  std::deque<bound_guide>& guides = package.guides();
  std::vector<std::string> paths;
  std::vector<const guide_structure*> structures;
  std::size_t beyond = 0;
  for (const bound_guide& guide : guides) {
    paths.push_back(guide.path);
    structures.push_back(&guide.structure);
    beyond += letters_beyond_windows_1252(guide.decoded);
  }
  std::vector<std::string> unbound;
  std::vector<std::vector<part_link>> links = resolve_links(paths, structures, unbound);
  std::vector<printed_guide> parts;
  for (std::size_t i = 0; i < guides.size(); ++i) {
    const bool alone = guides.size() == 1;
    parts.push_back({guides[i].converted.document,
                     guides[i].structure,
                     guides[i].decoded,
                     std::move(links[i]),
                     alone ? "" : label_prefix(guides[i]),
                     alone ? "" : outline_title(guides[i])});
  }
  // Letters beyond the built-in fonts' print in fonts of their own, where they are installed.
  const std::optional<font_files> fonts = beyond > 0 ? find_unicode_fonts() : std::nullopt;
  setup.unicode_fonts = fonts ? &*fonts : nullptr;
  const pdf_result result = write_pdf(parts, setup, output.sink());
  if (result.how != pdf_result::outcome::written) return drawing_failed(result, chosen);
  if (const int error = output.finish()) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  tell_what_was_left_out(guides, beyond, fonts.has_value(), result.letters_not_drawn, unbound);
  return exit_written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto chosen = parse_options({argv + std::min(argc, 1), argv + argc}, error);
  if (!chosen) return fail(exit_usage, error + "; " + usage);
  switch (chosen->asked) {
    case request::help: return std::printf("%s\n%s", usage, option_help) < 0 ? exit_failed : 0;
    case request::version:
      return std::printf("guideprint-pdf %s\n", GUIDEPRINT_VERSION) < 0 ? exit_failed : 0;
    case request::print: break;
  }
  const paper_name paper = chosen_paper(chosen->paper);
  const auto size = paper_named(paper.name);
  if (!size)
    return fail(exit_usage, "unknown paper '" + paper.name + "' (from " + paper.source + ")");
  std::optional<character_set> named_set;
  if (chosen->encoding == guide_encoding::single_byte) {
    named_set = character_set_named(chosen->character_set, error);
    if (!named_set) return fail(exit_usage, error);
  }
  if (chosen->output == "-" && ::isatty(1)) {
    return fail(exit_usage, "will not write a PDF to a terminal: use -o FILE or a redirect");
  }
  // A file grown past its limit (ulimit -f) fails the write, as any full file does, rather
  // than ending the program with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return print_guides(*chosen,
                        named_set ? *named_set : windows_1252(),
                        {*size,
                         chosen->sheets,
                         nullptr,
                         "guideprint-pdf " GUIDEPRINT_VERSION,
                         chosen->titles,
                         {std::malloc, end_out_of_memory}});
  } catch (const std::bad_alloc&) {
    // Every file is closed and the temporary one removed by now; the message needs no memory.
    std::fputs("guideprint-pdf: out of memory\n", stderr);
    return exit_failed;
  }
}
