#include "guide_properties.h"

#include <memory>
#include <string>

#include "guide/driver.h"
#include "print/control_bytes.h"

namespace guideprint::fuzzing {

namespace {

struct converted {
  int status;
  std::string document;
};

/// Converts `guide` read in pieces of `piece` bytes, taking body lines by `path`.
converted convert(std::string_view guide,
                  bool plain_mode,
                  std::size_t piece,
                  conversion_path path = conversion_path::blocks) {
  memory_source source(guide, piece);
  string_sink sink;
  const auto input = std::make_unique<dos_input>(source);
  const auto output = std::make_unique<dos_output>(sink);
  const int status = convert_guide(*input, *output, plain_mode, path);
  output->flush();
  return {status, std::move(sink.bytes)};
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
                   bool plain_mode,
                   std::size_t piece,
                   const converted& blocks) {
  const converted by_lines = convert(guide, plain_mode, piece, conversion_path::line_by_line);
  return by_lines.status == blocks.status && by_lines.document == blocks.document;
}

}  // namespace

const char* check_paths_agree(std::string_view guide,
                              std::size_t block_piece,
                              std::size_t line_piece) {
  if (!same_by_lines(guide, false, line_piece, convert(guide, false, block_piece))) {
    return "the block render and the line-by-line path differ in overstrike mode";
  }
  if (!same_by_lines(guide, true, line_piece, convert(guide, true, block_piece))) {
    return "the block render and the line-by-line path differ in plain mode";
  }
  return nullptr;
}

const char* check_guide_properties(std::string_view guide) {
  const converted overstrike = convert(guide, false, 4093);
  const converted plain = convert(guide, true, 4093);
  if (overstrike.status != plain.status) return "the styles differ in exit status";
  // The block render must write what the line-by-line path writes; small reads end blocks
  // everywhere.
  for (const converted* blocks : {&overstrike, &plain}) {
    if (!same_by_lines(guide, blocks == &plain, 509, *blocks)) {
      return "the block render and the line-by-line path differ";
    }
  }
  if (guide.find(BS) == std::string_view::npos &&
      without_overstrike(overstrike.document) != plain.document) {
    return "the overstrike document less its overstrike is not the plain document";
  }
  for (const converted* result : {&overstrike, &plain}) {
    if (const char* broken = check_line_ends(result->document)) return broken;
    if (const char* broken = check_page_lengths(result->document)) return broken;
  }
  return nullptr;
}

}  // namespace guideprint::fuzzing
