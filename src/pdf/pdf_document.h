#pragma once

// Drawing printed documents as one PDF with libharu: one sheet per sheet of each document, its
// text in Courier and Courier-Bold (or DejaVu Sans Mono for letters beyond Windows-1252),
// underlines as rules, a bookmark per node, a link over each link label, page labels and the
// document's information. Each guide bound is a part of the PDF.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts.h"
#include "pdf/guide_structure.h"
#include "pdf/pictures.h"
#include "pdf/sheet_layout.h"
#include "pdf/text_encoding.h"
#include "print/dos_output.h"

namespace guideprint::pdf {

/// How drawing the PDF ended.
struct pdf_result {
  enum class outcome { written, out_of_memory, library_failed, write_failed };
  outcome how = outcome::written;
  /// libharu's error code (library_failed), or the errno value of the failed write.
  unsigned long code = 0;
  /// Letters printed as "?" because the embedded font cannot draw them whole.
  std::size_t letters_not_drawn = 0;
};

/// How a failure of the PDF library counts: one that libharu reports as its allocation error
/// or as deflate's (zlib's Z_MEM_ERROR, -4) is out of memory; any other error is the library's
/// failure, with its code.
pdf_result library_failure(unsigned long error, unsigned long detail);

/// Where libharu's memory comes from. libharu goes on after an allocation it could not make
/// and may then write through the null pointer, so an allocation it asks for never fails under
/// it: where `allocate` has no memory to give, `exhausted` ends the run (it must not return;
/// if it does, the program aborts).
struct library_memory {
  void* (*allocate)(std::size_t size) = std::malloc;
  void (*exhausted)() = std::abort;
};

/// Whether each part's title page and the sheet after it (its back when printed on both sides)
/// are drawn.
enum class title_pages { drawn, left_out };

/// The fonts a part's text is drawn in: the PDF's built-in Courier, which holds Windows-1252's
/// letters, or DejaVu Sans Mono, embedded, where the part's letters go beyond them and the
/// fonts are at hand.
enum class typeface { courier, dejavu };

/// What one part of a PDF is drawn from: guideprint's overstrike document of a guide with at
/// least one node (or of a text), what its conversion reported, the guide as the conversion read
/// it (its character set, and the letters its text shows as "?", which go into the outline and
/// the information as they were), and its links, found.
struct printed_guide {
  std::string_view document;
  const guide_structure& structure;
  const decoded_guide& guide;
  std::vector<part_link> links;
  /// Before each of its sheets' labels ("dk_red " for the part dk_red.guide); empty for one.
  std::string label_prefix;
  /// Its outline entry, above its nodes', where the PDF binds more than one part or the part
  /// has no node of its own (a text).
  std::string outline_title;
  typeface face = typeface::courier;
  title_pages titles = title_pages::drawn;
  /// How its markup was read: in the viewer's reading its buttons are framed, its styles and
  /// pens drawn (structure.styles), and the addresses in its text made links.
  markup_rule markup = markup_rule::printer_letters;
  /// A picture's part: its pixels, decoded when its sheet is drawn, so that one picture's are
  /// held at a time, and drawn on its first sheet below the header; empty for the rest.
  std::function<picture_result()> picture{};
  /// The part whose outline entry holds this one's: a picture's, the guide that first shows it.
  std::optional<std::size_t> outline_parent{};
};

/// How the PDF is drawn: on which paper, which way the sheets lie, the fonts for letters beyond
/// Windows-1252 (null: the built-in Courier, with "?" for those letters, in every part), the
/// program named in its information, and where libharu's memory comes from.
struct pdf_setup {
  paper_size paper = letter_paper;
  pdf::orientation orientation = pdf::orientation::automatic;
  const font_files* unicode_fonts = nullptr;
  std::string creator;
  library_memory memory;
};

/// Draws `parts`, in order, as `setup` says, and writes the PDF to `sink`: not a byte before the
/// whole PDF is made. One part gives a flat outline and plain page labels; more give an outline
/// entry per part, closed, with its nodes below it. The information's title and author are the
/// first part's. Where libharu's memory runs out, setup.memory.exhausted ends the run; deflate's
/// running out comes back as out_of_memory, and the program's own throws std::bad_alloc.
pdf_result write_pdf(const std::vector<printed_guide>& parts,
                     const pdf_setup& setup,
                     byte_sink& sink);

}  // namespace guideprint::pdf
