#pragma once

// What a conversion tells besides the printed pages, for programs that keep the guide's
// structure (the PDF's outline and links): its name and author, where each node and each page
// starts, and the bytes of each link label. Places are byte offsets: into the guide for the
// names and titles read from it, into the document for what the document holds.

#include <cstdint>
#include <string_view>

#include "guide/body_renderer.h"
#include "guide/commands.h"
#include "print/page_writer.h"

namespace guideprint {

/// Some bytes of the guide as the conversion read them, and where they stand in its input
/// (dos_input::source_offset: exact for an input without CR bytes).
struct guide_text {
  std::string_view bytes;
  std::uint64_t offset = 0;
};

/// Which part of its label a placed link is: the label, or its first row, or a row it goes on
/// to where the reading layout folds it.
enum class label_part { first, continued };

/// What a label belongs to: a command that does something (a button the viewer draws), or a
/// label alone, which prints as text.
enum class label_kind { button, text };

/// A link label, or the part of it on one row, as it stands in the document.
struct placed_link {
  std::uint64_t begin = 0;  // the offset of its first byte, as written (c BS c when bold)
  std::uint64_t end = 0;    // the offset just past its last byte; begin for an empty label
  std::string_view target;  // the node it goes to (link_target_of); empty when none is named
  label_part part = label_part::first;
  guide_text label{};  // the label as the guide writes it, and where it stands there
  label_kind kind = label_kind::button;
  std::string_view runs{};  // the command line it runs (command_run_by); empty for the rest
};

/// Told of the guide's structure as the conversion finds it. Every page start comes through
/// page_started.
class conversion_observer : public page_listener {
 public:
  /// A "@database " or "@author " line of the front matter, and the name the title page prints.
  virtual void front_matter(line_command command, guide_text name) = 0;
  /// A node starts on page `page`, with its name and title.
  virtual void node_started(guide_text name, guide_text title, std::uint64_t page) = 0;
  /// A link closed on its line (or paragraph) wrote its label: once, or once for each row it
  /// is folded across, in order.
  virtual void link_placed(const placed_link& link) = 0;
  /// In the viewer's reading, the bytes [begin, end) of the document show `style`, which says
  /// more than their bytes do (italic, pens, underline with bold). In document order.
  virtual void style_placed(std::uint64_t /*begin*/,
                            std::uint64_t /*end*/,
                            const text_style& /*style*/) {}
  /// A macro's use, named at `name`, went too deep or grew too long: its line printed as written.
  virtual void macro_refused(guide_text /*name*/) {}
};

}  // namespace guideprint
