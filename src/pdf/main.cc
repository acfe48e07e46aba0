// guideprint-pdf: prints hypertext guides to one PDF, one sheet per page of the document that
// guideprint makes of each, with a bookmark per node and a link over every link label, those
// that lead from one guide to another included.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pdf/amiga_paths.h"
#include "pdf/character_set.h"
#include "pdf/exit_statuses.h"
#include "pdf/fonts.h"
#include "pdf/guide_binding.h"
#include "pdf/options.h"
#include "pdf/output_file.h"
#include "pdf/package_disk.h"
#include "pdf/paper.h"
#include "pdf/pdf_document.h"
#include "pdf/text_encoding.h"

namespace {

using namespace guideprint::pdf;

/// Prints one line "guideprint-pdf: ..." on standard error and returns `status`.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "guideprint-pdf: %s\n", message.c_str());
  return status;
}

int fail(const binding_failure& failure) {
  return fail(failure.status, failure.message);
}

/// Ends the run where it stands when the PDF library's memory runs out: the temporary file
/// goes and one line says why, as for any other run out of memory.
[[noreturn]] void end_out_of_memory() {
  remove_temporary_now();
  static constexpr char message[] = "guideprint-pdf: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
  ::_exit(exit_failed);
}

/// The output's name in messages.
std::string output_name(const options& chosen) {
  return chosen.output == "-" ? "standard output" : name_letters(chosen.output, '?');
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

/// The folder the program runs in.
std::string current_folder() {
  char current[4096];
  return ::getcwd(current, sizeof current) != nullptr ? current : "/";
}

/// Says what the PDF left out or printed in place of letters, and the links that lead
/// nowhere: not failures, so said only once it is written.
void tell_what_was_left_out(const guide_binding& binding,
                            const options& chosen,
                            bool fonts_found,
                            std::size_t not_drawn) {
  const auto& parts = binding.parts();
  for (const std::string& note : binding.macro_notes()) {
    std::fprintf(stderr, "guideprint-pdf: %s\n", note.c_str());
  }
  for (const bound_part& part : parts) {
    const decoded_guide& decoded = part.decoded;
    if (decoded.replaced == 0) continue;
    std::fprintf(stderr,
                 "guideprint-pdf: %zu character%s of %s %s no letter in %s: printed as ?\n",
                 decoded.replaced,
                 decoded.replaced == 1 ? "" : "s",
                 part.name == "-" ? "standard input" : name_letters(part.name, '?').c_str(),
                 decoded.replaced == 1 ? "has" : "have",
                 decoded.set.name.c_str());
  }
  if (const std::size_t beyond = binding.letters_beyond_windows_1252();
      beyond > 0 && !fonts_found) {
    const std::string whose = parts.size() != 1           ? "the guides"
                              : parts.front().name == "-" ? "standard input"
                                                          : name_letters(parts.front().name, '?');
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
  const std::vector<lost_link>& lost = binding.lost_links();
  if (chosen.lost == lost_report::listed) {
    for (const lost_link& link : lost) {
      std::fprintf(stderr, "%s\n", lost_line(link, parts[link.part]).c_str());
    }
  }
  if (const std::string summary = lost_summary(lost, chosen.lost); !summary.empty()) {
    std::fprintf(stderr, "guideprint-pdf: %s\n", summary.c_str());
  }
}

/// Binds the guides `chosen` names (and with -f those they link to) into one PDF on `paper`,
/// their bytes letters of `named_set` where it names a set. Returns the exit status, having
/// said why in one line when it is not exit_written.
int print_guides(const options& chosen, const character_set& named_set, paper_size paper) {
  const std::string current = current_folder();
  guide_binding binding({chosen.encoding,
                         named_set,
                         chosen.lines,
                         chosen.linked,
                         chosen.root.empty() ? "" : real_path(absolute_path(chosen.root, current)),
                         current,
                         chosen.output,
                         {}});
  for (const std::string& name : chosen.guides) {
    if (const auto failure = binding.add(name)) return fail(*failure);
  }
  output_file output;
  if (const int error = output.open(chosen.output)) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  if (const auto failure = binding.bind()) return fail(*failure);
  // Letters beyond the built-in fonts' print in fonts of their own, where they are installed.
  const std::optional<font_files> fonts =
      binding.letters_beyond_windows_1252() > 0 ? find_unicode_fonts() : std::nullopt;
  const pdf_result result = write_pdf(binding.printed_parts(chosen.titles),
                                      {paper,
                                       chosen.orientation,
                                       fonts ? &*fonts : nullptr,
                                       "guideprint-pdf " GUIDEPRINT_VERSION,
                                       {std::malloc, end_out_of_memory}},
                                      output.sink());
  if (result.how != pdf_result::outcome::written) return drawing_failed(result, chosen);
  if (const int error = output.finish()) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  tell_what_was_left_out(binding, chosen, fonts.has_value(), result.letters_not_drawn);
  return exit_written;
}

/// Runs the program as `chosen` asks, once its options are read. Returns the exit status.
int run_chosen(const options& chosen) {
  std::string error;
  const paper_name paper = chosen_paper(chosen.paper);
  const auto size = paper_named(paper.name);
  if (!size) {
    return fail(
        exit_usage,
        "unknown paper '" + name_letters(paper.name, '?') + "' (from " + paper.source + ")");
  }
  std::optional<character_set> named_set;
  if (chosen.encoding == guide_encoding::single_byte) {
    named_set = character_set_named(chosen.character_set, error);
    if (!named_set) return fail(exit_usage, error);
  }
  if (!chosen.root.empty()) {
    // The package folder, links and all resolved, as every path compared with it is.
    struct stat status;
    const bool there = ::stat(chosen.root.c_str(), &status) == 0;
    if (!there || !S_ISDIR(status.st_mode)) {
      const std::string why = there ? "not a folder" : std::strerror(errno);
      return fail(exit_usage, "--root " + name_letters(chosen.root, '?') + ": " + why);
    }
  }
  if (chosen.output == "-" && ::isatty(1)) {
    return fail(exit_usage, "will not write a PDF to a terminal: use -o FILE or a redirect");
  }
  // A file grown past its limit (ulimit -f) fails the write, as any full file does, rather
  // than ending the program with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  return print_guides(chosen, named_set ? *named_set : windows_1252(), *size);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory that runs out anywhere ends the run as libharu's does: one line, status 5, the
  // temporary file gone; never an exception that cannot itself be made.
  std::set_new_handler(end_out_of_memory);
  std::string error;
  const auto chosen = parse_options({argv + std::min(argc, 1), argv + argc}, error);
  if (!chosen) return fail(exit_usage, error + "; " + usage);
  switch (chosen->asked) {
    case request::help: return std::printf("%s\n%s", usage, option_help) < 0 ? exit_failed : 0;
    case request::version:
      return std::printf("guideprint-pdf %s\n", GUIDEPRINT_VERSION) < 0 ? exit_failed : 0;
    case request::print: break;
  }
  // A standard stream closed by the caller is held by /dev/null, so that no file the run
  // opens takes its number (a guide taken for standard output); standard output closed is
  // no place for the PDF.
  const bool output_closed = ::fcntl(1, F_GETFD) < 0 && errno == EBADF;
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
      const int held = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
      if (held >= 0 && held != stream) ::close(held);  // a lower one was free: leave it
    }
  }
  if (output_closed && chosen->output == "-") {
    return fail(exit_failed, "cannot write standard output: it is closed");
  }
  try {
    return run_chosen(*chosen);
  } catch (const std::bad_alloc&) {
    // Every file is closed and the temporary one removed by now; the message needs no memory.
    std::fputs("guideprint-pdf: out of memory\n", stderr);
    return exit_failed;
  }
}
