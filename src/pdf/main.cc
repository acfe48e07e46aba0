// guideprint-pdf: prints a hypertext guide to PDF, one sheet per page of the document that
// guideprint makes of it, with a bookmark per node and a link over every link label.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "guide/driver.h"
#include "pdf/character_set.h"
#include "pdf/fonts.h"
#include "pdf/guide_input.h"
#include "pdf/guide_structure.h"
#include "pdf/options.h"
#include "pdf/output_file.h"
#include "pdf/paper.h"
#include "pdf/pdf_document.h"
#include "pdf/text_encoding.h"

namespace {

using namespace guideprint;
using namespace guideprint::pdf;

// Exit statuses: the PDF is written; the guide has no node (as guideprint's); a usage error;
// the guide cannot be read; writing failed, or the PDF library did, or memory ran out.
constexpr int exit_written = 0;
constexpr int exit_usage = 2;
constexpr int exit_unreadable = 3;
constexpr int exit_failed = 5;

/// Prints one line "guideprint-pdf: ..." on standard error and returns `status`.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "guideprint-pdf: %s\n", message.c_str());
  return status;
}

/// The guide's name in messages.
std::string guide_name(const options& chosen) {
  return chosen.guide == "-" ? "standard input" : chosen.guide;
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

/// `setup` with the fonts for letters beyond Windows-1252, when found.
pdf_setup with_fonts(pdf_setup setup, const std::optional<font_files>& fonts) {
  setup.unicode_fonts = fonts ? &*fonts : nullptr;
  return setup;
}

/// Reads the guide `chosen` names, its bytes letters of `named_set` when it names a set,
/// converts it and draws it as `setup` says. Returns the exit status, having said why in one
/// line when it is not exit_written.
int print_guide(const options& chosen, const character_set& named_set, const pdf_setup& setup) {
  guide_file guide;
  if (const int error = guide.open(chosen.guide)) {
    return fail(exit_unreadable, "cannot read " + guide_name(chosen) + ": " + std::strerror(error));
  }
  if (names_same_file(chosen.output, guide.status())) {
    return fail(exit_usage, output_name(chosen) + " is the guide itself: nothing written");
  }
  output_file output;
  if (const int error = output.open(chosen.output)) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  std::string bytes;
  if (const int error = guide.read_all(bytes)) {
    return fail(exit_unreadable, "cannot read " + guide_name(chosen) + ": " + std::strerror(error));
  }
  const decoded_guide decoded = decode_guide(std::move(bytes), chosen.encoding, named_set);
  // Letters beyond the built-in fonts' print in fonts of their own, where they are installed.
  const std::size_t beyond = letters_beyond_windows_1252(decoded);
  const std::optional<font_files> fonts = beyond > 0 ? find_unicode_fonts() : std::nullopt;
  guide_structure structure;
  const converted_guide converted =
      convert_guide_in_memory(decoded.text, document_style::overstrike, &structure);
  if (converted.status != exit_converted) {
    return fail(exit_no_node, guide_name(chosen) + " has no @node line: nothing to print");
  }
  const pdf_result result =
      write_pdf({converted.document, structure, decoded}, with_fonts(setup, fonts), output.sink());
  if (result.how != pdf_result::outcome::written) return drawing_failed(result, chosen);
  if (const int error = output.finish()) {
    return fail(exit_failed, "cannot write " + output_name(chosen) + ": " + std::strerror(error));
  }
  // Not failures: said only when the PDF is written, so that a failure stays one line.
  if (decoded.replaced > 0) {
    std::fprintf(stderr,
                 "guideprint-pdf: %zu character%s of %s %s no letter in %s: printed as ?\n",
                 decoded.replaced,
                 decoded.replaced == 1 ? "" : "s",
                 guide_name(chosen).c_str(),
                 decoded.replaced == 1 ? "has" : "have",
                 decoded.set.name.c_str());
  }
  if (beyond > 0 && !fonts) {
    std::fprintf(stderr,
                 "guideprint-pdf: %zu letter%s of %s beyond Windows-1252 printed as ?: install "
                 "%s to print them\n",
                 beyond,
                 beyond == 1 ? "" : "s",
                 guide_name(chosen).c_str(),
                 font_package);
  }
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
    return print_guide(*chosen,
                       named_set ? *named_set : windows_1252(),
                       {*size, chosen->sheets, nullptr, "guideprint-pdf " GUIDEPRINT_VERSION});
  } catch (const std::bad_alloc&) {
    // Every file is closed and the temporary one removed by now; the message needs no memory.
    std::fputs("guideprint-pdf: out of memory\n", stderr);
    return exit_failed;
  }
}
