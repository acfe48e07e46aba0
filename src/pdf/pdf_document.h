#pragma once

// Drawing the printed document as a PDF with libharu: one sheet per sheet of the document, its
// text in Courier and Courier-Bold, underlines as rules, a bookmark per node, a link over each
// link label, page labels and the document's information.

#include <string>
#include <string_view>

#include "pdf/guide_structure.h"
#include "pdf/sheet_layout.h"
#include "print/dos_output.h"

namespace guideprint::pdf {

/// How drawing the PDF ended.
struct pdf_result {
  enum class outcome { written, out_of_memory, library_failed, write_failed };
  outcome how = outcome::written;
  /// libharu's error code (library_failed), or the errno value of the failed write.
  unsigned long code = 0;
};

/// Draws `document`, guideprint's overstrike document of a guide with at least one node, and
/// `structure`, what its conversion reported, on `paper`, and writes the PDF to `sink`: not a
/// byte before the whole PDF is made. `creator` names the program in the PDF's information.
/// Memory failures of the PDF library come back as out_of_memory; the program's own throw
/// std::bad_alloc.
pdf_result write_pdf(std::string_view document,
                     const guide_structure& structure,
                     paper_size paper,
                     const std::string& creator,
                     byte_sink& sink);

}  // namespace guideprint::pdf
