// guideprint-pdf: prints a hypertext guide to PDF, one sheet per page of the document that
// guideprint makes of it, with a bookmark per node and a link over every link label.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "guide/driver.h"
#include "pdf/guide_input.h"
#include "pdf/guide_structure.h"
#include "pdf/options.h"
#include "pdf/output_file.h"
#include "pdf/pdf_document.h"
#include "pdf/text_encoding.h"

namespace {

using namespace guideprint;
using namespace guideprint::pdf;

// Exit statuses: the PDF is written; the guide has no node (as guideprint's); a usage error;
// the guide cannot be read; writing failed, or the PDF library did.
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

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto chosen = parse_options({argv + std::min(argc, 1), argv + argc}, error);
  if (!chosen) return fail(exit_usage, error + "; " + usage);
  if (chosen->help) return std::printf("%s\n", usage) < 0 ? exit_failed : exit_written;
  const std::string paper_name =
      chosen->paper.empty() ? system_paper(std::getenv("PAPERSIZE"), std::getenv("PAPERCONF"))
                            : chosen->paper;
  const auto paper = paper_named(paper_name);
  if (!paper)
    return fail(exit_usage, "paper '" + paper_name + "' is not supported: use a4 or letter");

  std::string bytes;
  if (const int read_error = read_guide(chosen->guide, bytes)) {
    return fail(exit_unreadable,
                "cannot read " + guide_name(*chosen) + ": " + std::strerror(read_error));
  }
  const decoded_guide guide = decode_guide(std::move(bytes), chosen->encoding);
  if (guide.replaced > 0) {
    std::fprintf(
        stderr,
        "guideprint-pdf: %zu character%s of %s %s no letter in Windows-1252: printed as ?\n",
        guide.replaced,
        guide.replaced == 1 ? "" : "s",
        guide_name(*chosen).c_str(),
        guide.replaced == 1 ? "has" : "have");
  }

  guide_structure structure;
  const converted_guide converted =
      convert_guide_in_memory(guide.text, document_style::overstrike, &structure);
  const std::string& document = converted.document;
  if (converted.status != exit_converted) {
    return fail(exit_no_node, guide_name(*chosen) + " has no @node line: nothing to print");
  }
  output_file output;
  const std::string output_name = chosen->output == "-" ? "standard output" : chosen->output;
  if (const int open_error = output.open(chosen->output)) {
    return fail(exit_failed, "cannot write " + output_name + ": " + std::strerror(open_error));
  }
  const pdf_result result =
      write_pdf(document, structure, *paper, "guideprint-pdf " GUIDEPRINT_VERSION, output.sink());
  if (result.how == pdf_result::outcome::library_failed) {
    char code[32];
    std::snprintf(code, sizeof code, "0x%04lX", result.code);
    return fail(exit_failed, std::string("the PDF library failed (error ") + code + ")");
  }
  const int write_error = result.how == pdf_result::outcome::write_failed
                              ? static_cast<int>(result.code)
                              : output.finish();
  if (write_error != 0) {
    return fail(exit_failed, "cannot write " + output_name + ": " + std::strerror(write_error));
  }
  return exit_written;
}
