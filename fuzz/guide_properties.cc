#include "guide_properties.h"

#include <string>

#include "guide/driver.h"
#include "print/control_bytes.h"

namespace guideprint::fuzzing {

namespace {

/// Converts `guide` read in pieces of `piece` bytes, taking body lines by `path`.
converted_guide convert(std::string_view guide,
                        document_style style,
                        std::size_t piece,
                        conversion_path path = conversion_path::blocks) {
  return convert_guide_in_memory(guide, {style}, nullptr, {path, piece});
}

/// The document with every "byte, BS" pair deleted.
std::string without_overstrike(std::string_view document) {
  std::string bare;
  for (const char c : document) {
    if (c != BS) {
      bare += c;
    } else if (!bare.empty()) {
      bare.pop_back();
    }
  }
  return bare;
}

const char* check_line_ends(std::string_view document) {
  for (std::size_t i = 0; i < document.size(); ++i) {
    const bool line_feed_after = i + 1 < document.size() && document[i + 1] == LF;
    if (document[i] == LF && (i == 0 || document[i - 1] != CR)) return "an LF without its CR";
    if (document[i] == CR && !line_feed_after) return "a CR without an LF after it";
  }
  return nullptr;
}

const char* check_page_lengths(std::string_view document) {
  // The title page ends with FF CR LF, and page 1 begins with FF CR LF at once. No title-page
  // line can be a bare FF (centred texts shorter than 78 characters get leading spaces), so the
  // first such pair marks the start of page 1 even when the guide holds FF bytes of its own.
  constexpr char title_page_end[] = {FF, CR, LF, FF, CR, LF};
  const std::size_t end = document.find({title_page_end, sizeof title_page_end});
  if (end == std::string_view::npos) return nullptr;
  std::size_t page = end + 3;
  while (page != std::string_view::npos) {
    const std::size_t next = document.find(FF, page + 1);
    const std::string_view text = document.substr(page, next - page);
    std::size_t lines = 0;
    for (const char c : text) lines += c == LF;
    if (lines > 63) return "a page of more than 63 lines";
    page = next;
  }
  return nullptr;
}

/// Whether the line-by-line path, reading `piece` bytes at a time, writes `blocks` (the block
/// render's result) for `guide`.
bool same_by_lines(std::string_view guide,
                   document_style style,
                   std::size_t piece,
                   const converted_guide& blocks) {
  const converted_guide by_lines = convert(guide, style, piece, conversion_path::line_by_line);
  return by_lines.status == blocks.status && by_lines.document == blocks.document;
}

}  // namespace

const char* check_paths_agree(std::string_view guide,
                              std::size_t block_piece,
                              std::size_t line_piece) {
  for (const document_style style : {document_style::overstrike, document_style::plain}) {
    if (!same_by_lines(guide, style, line_piece, convert(guide, style, block_piece))) {
      return style == document_style::plain
                 ? "the block render and the line-by-line path differ in plain mode"
                 : "the block render and the line-by-line path differ in overstrike mode";
    }
  }
  return nullptr;
}

const char* check_guide_properties(std::string_view guide) {
  const converted_guide overstrike = convert(guide, document_style::overstrike, 4093);
  const converted_guide plain = convert(guide, document_style::plain, 4093);
  if (overstrike.status != plain.status) return "the styles differ in exit status";
  // The block render must write what the line-by-line path writes; small reads end blocks
  // everywhere.
  for (const converted_guide* blocks : {&overstrike, &plain}) {
    const document_style style =
        blocks == &plain ? document_style::plain : document_style::overstrike;
    if (!same_by_lines(guide, style, 509, *blocks)) {
      return "the block render and the line-by-line path differ";
    }
  }
  if (guide.find(BS) == std::string_view::npos &&
      without_overstrike(overstrike.document) != plain.document) {
    return "the overstrike document less its overstrike is not the plain document";
  }
  for (const converted_guide* result : {&overstrike, &plain}) {
    if (const char* broken = check_line_ends(result->document)) return broken;
    if (const char* broken = check_page_lengths(result->document)) return broken;
  }
  return nullptr;
}

}  // namespace guideprint::fuzzing
