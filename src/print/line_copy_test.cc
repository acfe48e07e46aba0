#include "print/line_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"
#include "print/slack.h"

namespace guideprint {
namespace {

using test_support::dos;
using test_support::same_bytes;

// Every length from 0 to 158 at every offset of the input copies exactly, in each look: the
// copies move sixteen bytes at a time, so the edges are where a fault would show.
TEST(CopyLine, CopiesEveryLengthAtEveryOffsetInEachLook) {
  for (const text_look look : {text_look::bare, text_look::bold, text_look::underline}) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      for (std::size_t length = 0; length <= 158; ++length) {
        const std::string text(length, static_cast<char>('A' + length % 26));
        std::string in = std::string(offset, '-') + text + std::string(scan_slack, '#');
        std::string out(3 * length + 2 + line_copy_slack, '.');
        const char* end = copy_line(out.data(), in.data() + offset, length, look);
        const std::string expected = look == text_look::bare   ? text
                                     : look == text_look::bold ? test_support::bold(text)
                                                               : test_support::underlined(text);
        ASSERT_TRUE(
            same_bytes(dos(expected + "\n"),
                       std::string_view(out.data(), static_cast<std::size_t>(end - out.data()))))
            << "length " << length << " offset " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace guideprint
