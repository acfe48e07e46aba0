#include "pdf_properties.h"

#include <cstdint>
#include <optional>
#include <string>

#include "guide/commands.h"
#include "guide/driver.h"
#include "guide/reading_layout.h"
#include "pdf/character_set.h"
#include "pdf/fonts.h"
#include "pdf/guide_binding.h"
#include "pdf/guide_structure.h"
#include "pdf/pdf_document.h"
#include "pdf/sheet_layout.h"
#include "pdf/sheet_marks.h"
#include "pdf/text_encoding.h"

namespace guideprint::fuzzing {

namespace {

using namespace guideprint::pdf;

/// Keeps nothing of the PDF but its size and how it begins and ends.
class measuring_sink final : public byte_sink {
 public:
  int write(const char* data, std::size_t size) override {
    // The test on size_ also keeps 5 - size_ from wrapping round. After a first write of 3 bytes,
    // the next adds at most 2, so a header split over several writes is still gathered whole.
    if (size_ < 5) head_.append(data, std::min<std::size_t>(size, 5 - size_));
    tail_.append(data, size);
    // Six bytes are the length of "%%EOF\n"; trimming after the append lets the ending arrive in
    // pieces too.
    if (tail_.size() > 6) tail_.erase(0, tail_.size() - 6);
    size_ += size;
    return 0;
  }
  bool looks_whole() const { return head_ == "%PDF-" && tail_ == "%%EOF\n"; }

 private:
  std::size_t size_ = 0;
  std::string head_, tail_;
};

/// The width in cells of row `row` of `sheet`.
std::size_t row_width(std::string_view document, sheet_span sheet, std::size_t row) {
  // Stays 0 when the sheet has no such row, so a label place there, which covers at least one
  // cell, fails the width check in check_links.
  std::size_t width = 0;
  std::size_t number = 0;
  row_cells cells;
  for_each_row(document.substr(sheet.begin, sheet.end - sheet.begin), [&](std::string_view line) {
    // The return leaves only this call of the lambda; the walk still goes on over the later rows.
    if (number++ != row) return;
    lay_out_row(line, cells);
    width = cells.cells.size();
  });
  return width;
}

const char* check_links(std::string_view document,
                        const std::vector<sheet_span>& sheets,
                        const guide_structure& structure) {
  for (const link_entry& link : structure.links) {
    // Must come before place_label, which is handed these offsets.
    if (link.begin > link.end || link.end > document.size()) return "a label outside the document";
    for (const label_place& place : place_label(document, sheets, link.begin, link.end)) {
      if (place.sheet >= sheets.size()) return "a label on no sheet";
      if (place.columns.first >= place.columns.last) return "a label place over no cell";
      // The last column is exclusive: a label ending at column 10 fits a row of 10 cells.
      if (place.columns.last > row_width(document, sheets[place.sheet], place.row)) {
        return "a label place past the end of its row";
      }
    }
  }
  return nullptr;
}

/// Whether the reading layout must give `guide` exactly the printer's pages: no line is read in
/// pieces (none of 159 characters or more), none is a wrap command, none is folded (no tab
/// widens a line, and the title page's are no wider than the page).
bool reads_alike(std::string_view guide) {
  bool front_matter = true;
  for (std::size_t start = 0; start <= guide.size();) {
    // Without a further LF, find gives npos and min makes it the guide's size; start then becomes
    // size + 1, which ends the loop.
    const std::size_t end = std::min(guide.find('\n', start), guide.size());
    const std::string_view line = guide.substr(start, end - start);
    if (line.size() >= max_line_length || wrap_command_of(line) != wrap_command::none ||
        line.find('\t') != line.npos || (front_matter && line.size() > page_width)) {
      return false;
    }
    // Updated after the width test, so the first node line itself is still held to page_width.
    front_matter = front_matter && line_command_of(line) != line_command::node;
    start = end + 1;
  }
  return true;
}

/// Whether the two readings of markup must agree on `guide`: no "@" or backslash in it but on
/// node lines that give a title, and on @endnode lines.
bool has_no_markup(std::string_view guide) {
  for (std::size_t start = 0; start <= guide.size();) {
    const std::size_t end = std::min(guide.find('\n', start), guide.size());
    const std::string_view line = guide.substr(start, end - start);
    if (line.find_first_of("@\\") != line.npos) {
      const line_command command = line_command_of(line);
      const bool titled_node = command == line_command::node && !node_title_of(line).empty() &&
                               line.find_first_of("@\\", 1) == line.npos;
      if (!titled_node && !(command == line_command::endnode && line.size() == 8)) return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

const char* check_pdf_properties(std::string_view input) {
  if (input.empty()) return nullptr;
  const guide_encoding encodings[] = {guide_encoding::automatic,
                                      guide_encoding::latin1,
                                      guide_encoding::utf8,
                                      guide_encoding::single_byte};
  const auto choice = static_cast<unsigned char>(input[0]);
  static const character_set cyrillic = [] {
    std::string error;
    return character_set_named("KOI8-R", error).value_or(windows_1252());
  }();
  const line_rule lines = choice & 0x80 ? line_rule::reading_layout : line_rule::printer_pieces;
  // The same binding as the program's, of one guide held in memory.
  guide_binding binding(
      {encodings[choice % 4], cyrillic, lines, linked_files::left_out, "", "/fuzz", "-", {}});
  binding.add_bytes("fuzz.guide", std::string(input.substr(1)));
  if (binding.bind()) return nullptr;  // neither a guide with a node nor a text
  const bound_part& part = binding.parts().front();
  const decoded_guide& guide = part.decoded;
  const guide_structure& structure = part.structure;
  if (part.kind == part_kind::guide && lines == line_rule::reading_layout) {
    const std::string printer_pages =
        convert_guide_in_memory(guide.text, {document_style::overstrike}).document;
    render_style printer_markup{document_style::overstrike, line_rule::reading_layout};
    if (reads_alike(guide.text) &&
        printer_pages != convert_guide_in_memory(guide.text, printer_markup).document) {
      return "a guide with no long line and no wrap command laid out unlike the printer's pages";
    }
    if (reads_alike(guide.text) && has_no_markup(guide.text) && part.document != printer_pages) {
      return "a guide without markup read by the viewer unlike the printer's pages";
    }
  }
  const std::vector<sheet_span> sheets = split_sheets(part.document);
  const sheet_pages pages = match_pages(sheets, structure.page_offsets);
  if (pages.sheet_of_page.size() != structure.page_offsets.size()) {
    return "a page that begins no sheet";
  }
  if (const char* broken = check_links(part.document, sheets, structure)) return broken;
  measuring_sink sink;
  const orientation ways[] = {
      orientation::automatic, orientation::portrait, orientation::landscape};
  static const std::optional<font_files> fonts = find_unicode_fonts();
  const pdf_setup setup = {choice & 4 ? a4_paper : letter_paper,
                           ways[choice / 8 % 3],
                           fonts ? &*fonts : nullptr,
                           "fuzzer",
                           {}};
  const pdf_result result =
      write_pdf(binding.printed_parts(choice & 0x20 ? title_pages::left_out : title_pages::drawn),
                setup,
                sink);
  if (result.how != pdf_result::outcome::written) return "the PDF was not written";
  if (!sink.looks_whole()) return "the PDF does not begin with %PDF- and end with %%EOF";
  return nullptr;
}

}  // namespace guideprint::fuzzing
