#include "pdf/pdf_document.h"

#include <hpdf.h>

#include <gtest/gtest.h>

namespace guideprint::pdf {
namespace {

// Which failures of libharu are running out of memory: its own allocations, and deflate's as
// libharu reports them; every other error is the library's, with its code.
TEST(LibraryFailure, TellsMemoryFromOtherErrors) {
  const auto memory = pdf_result::outcome::out_of_memory;
  const auto library = pdf_result::outcome::library_failed;
  const unsigned long zlib_memory_error = static_cast<unsigned long>(-4);
  const struct {
    unsigned long error, detail;
    bool allocation_failed;
    pdf_result::outcome how;
  } cases[] = {
      {HPDF_FAILD_TO_ALLOC_MEM, 0, false, memory},
      {HPDF_ZLIB_ERROR, zlib_memory_error, false, memory},
      {HPDF_ZLIB_ERROR, static_cast<unsigned long>(-3), false, library},  // Z_DATA_ERROR
      {HPDF_PAGE_INVALID_FONT, 0, true, memory},  // after an allocation of its own failed
      {HPDF_PAGE_INVALID_FONT, 0, false, library},
      {HPDF_INVALID_OBJECT, 0, false, library},
  };
  for (const auto& c : cases) {
    const pdf_result result = library_failure(c.error, c.detail, c.allocation_failed);
    EXPECT_EQ(c.how, result.how) << std::hex << c.error;
    EXPECT_EQ(c.error, result.code) << std::hex << c.error;
  }
}

}  // namespace
}  // namespace guideprint::pdf
