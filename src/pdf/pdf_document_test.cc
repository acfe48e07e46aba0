#include "pdf/pdf_document.h"

#include <hpdf.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "guide/driver.h"
#include "pdf/character_set.h"
#include "pdf/fonts.h"
#include "pdf/guide_binding.h"
#include "pdf/guide_structure.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {
namespace {

// Which failures of libharu are running out of memory: its allocation error, and deflate's as
// libharu reports them; every other error is the library's, with its code.
TEST(LibraryFailure, TellsMemoryFromOtherErrors) {
  const auto memory = pdf_result::outcome::out_of_memory;
  const auto library = pdf_result::outcome::library_failed;
  const unsigned long zlib_memory_error = static_cast<unsigned long>(-4);
  const struct {
    unsigned long error, detail;
    pdf_result::outcome how;
  } cases[] = {
      {HPDF_FAILD_TO_ALLOC_MEM, 0, memory},
      {HPDF_ZLIB_ERROR, zlib_memory_error, memory},
      {HPDF_ZLIB_ERROR, static_cast<unsigned long>(-3), library},  // Z_DATA_ERROR
      {HPDF_PAGE_INVALID_FONT, 0, library},
      {HPDF_INVALID_OBJECT, 0, library},
  };
  for (const auto& c : cases) {
    const pdf_result result = library_failure(c.error, c.detail);
    EXPECT_EQ(c.how, result.how) << std::hex << c.error;
    EXPECT_EQ(c.error, result.code) << std::hex << c.error;
  }
}

/// libharu's allocations counted, failing from the `fail_at`th on.
std::size_t allocations = 0;
std::size_t fail_at = SIZE_MAX;

void* counting_allocate(std::size_t size) {
  return ++allocations >= fail_at ? nullptr : std::malloc(size);
}

[[noreturn]] void exhausted_for_test() {
  static constexpr char message[] = "memory exhausted\n";
  [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
  ::_exit(5);
}

// An allocation libharu asks for never fails under it: wherever one fails, in a PDF with an
// embedded font, links, page labels and a picture, the run ends through the exhausted handler,
// whose status and line come out; with every allocation made, the PDF is written.
TEST(WritePdf, EndsTheRunWhereverTheLibrarysMemoryRunsOut) {
  const std::string text =
      "@database \"D\"\n@node a \"\xC0\xC1\"\n@{b}\xD1\xD2@{ub} @{i}x@{ui}\n"
      "@{\"to b\" link b}\n@node b \"B\"\n\fafter\n";
  std::string error;
  guide_binding binding({guide_encoding::single_byte,
                         character_set_named("KOI8-R", error).value(),
                         line_rule::reading_layout,
                         linked_files::left_out,
                         "",
                         "/",
                         "-",
                         {}});
  binding.add_bytes("a.guide", text);
  // And a picture's part: an IFF ILBM of one white pixel.
  const std::string chunks =
      std::string("ILBMBMHD\0\0\0\x14\0\x01\0\x01\0\0\0\0\x01\0\0\0\0\0\x01\x01\0\0\0\0", 32) +
      std::string("CMAP\0\0\0\x06\0\0\0\xFF\xFF\xFF", 14) + std::string("BODY\0\0\0\x02\x80\0", 10);
  binding.add_bytes("a.iff",
                    std::string("FORM\0\0\0", 7) + static_cast<char>(chunks.size()) + chunks);
  ASSERT_FALSE(binding.bind().has_value());
  const std::vector<printed_guide> parts = binding.printed_parts(title_pages::drawn);
  const std::optional<font_files> fonts = find_unicode_fonts();
  pdf_setup setup;
  setup.unicode_fonts = fonts ? &*fonts : nullptr;
  setup.memory = {counting_allocate, exhausted_for_test};
  string_sink whole;
  allocations = 0;
  fail_at = SIZE_MAX;
  ASSERT_EQ(pdf_result::outcome::written, write_pdf(parts, setup, whole).how);
  // The picture as an image of its own, packed, its filter named.
  EXPECT_NE(std::string::npos, whole.bytes.find("/Subtype /Image"));
  EXPECT_NE(std::string::npos, whole.bytes.find("/Filter /FlateDecode\012>>"));
  const std::size_t total = allocations;
  ASSERT_GT(total, 10u);
  const std::size_t step = std::max<std::size_t>(1, total / 150);
  for (std::size_t at = 1; at <= total; at += at < 40 ? 1 : step) {
    EXPECT_EXIT(
        {
          allocations = 0;
          fail_at = at;
          string_sink sink;
          write_pdf(parts, setup, sink);
          ::_exit(0);
        },
        ::testing::ExitedWithCode(5),
        "memory exhausted")
        << "allocation " << at << " of " << total;
  }
}

}  // namespace
}  // namespace guideprint::pdf
