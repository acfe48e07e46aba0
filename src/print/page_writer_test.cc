#include "print/page_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_diff.h"
#include "expected_bytes.h"

namespace guideprint {
namespace {

using test_support::dos;
using test_support::same_bytes;

struct page_fixture {
  page_fixture() : output(sink), page(output) {}

  std::string written() {
    EXPECT_TRUE(output.flush());
    std::string bytes = std::move(sink.bytes);
    sink.bytes.clear();
    return bytes;
  }

  string_sink sink;
  dos_output output;
  page_writer page;
};

// Running headers: odd pages put the number at the right margin (title ending in column 70),
// even pages at the left margin (title from column 10); a long title widens the line.
TEST(StartPage, PlacesTheHeaderForTwoSidedPrinting) {
  const struct {
    std::string title;
    std::uint64_t page_number;
    std::string expected_header;
  } cases[] = {
      {"Contents", 1, std::string(62, ' ') + "Contents" + std::string(8, ' ') + "1"},
      {"Contents", 2, "2" + std::string(8, ' ') + "Contents"},
      {"", 1, std::string(78, ' ') + "1"},
      {"", 2, "2" + std::string(8, ' ')},
      {"Contents", 123456789, std::string(62, ' ') + "Contents123456789"},
      {"Contents", 1234567890, "1234567890Contents"},
      {"Contents", 65537, std::string(62, ' ') + "Contents    65537"},
      {"Contents", 65536, "65536    Contents"},
      {std::string(75, 'T'), 3, std::string(75, 'T') + std::string(8, ' ') + "3"},
      {std::string(75, 'T'), 4, "4" + std::string(8, ' ') + std::string(75, 'T')},
  };
  for (const auto& c : cases) {
    page_fixture f;
    f.page.node_title.assign(c.title);
    f.page.page_number = c.page_number;
    f.page.line_on_page = 17;
    start_page(f.page);
    EXPECT_TRUE(same_bytes(dos("\f\n" + c.expected_header + "\n\n\n"), f.written()))
        << c.title << " page " << c.page_number;
    EXPECT_EQ(c.page_number + 1, f.page.page_number);
    EXPECT_EQ(17, f.page.line_on_page) << "start_page leaves the count to its callers";
  }
}

// Centring on 79 columns: 39 - len/2 spaces, none once that is not positive.
TEST(CenterLine, CentresOnTheLineWidth) {
  const struct {
    std::size_t size;
    std::size_t spaces;
  } cases[] = {
      {0, 39}, {1, 39}, {4, 37}, {9, 35}, {10, 34}, {77, 1}, {78, 0}, {79, 0}, {80, 0}, {159, 0}};
  for (const auto& c : cases) {
    page_fixture f;
    const std::string text(c.size, 'x');
    center_line(f.page, text);
    EXPECT_TRUE(same_bytes(dos(std::string(c.spaces, ' ') + text + "\n"), f.written()))
        << c.size << " characters";
    EXPECT_EQ(0, f.page.line_on_page) << "centred lines are not counted";
  }
}

// Counting: after a node's page start (count 1) the 59th counted line breaks the page at once,
// with the same title and the next number; the count starts again at 1.
TEST(EmitLine, BreaksThePageAfterTheFiftyNinthCountedLine) {
  page_fixture f;
  f.page.node_title.assign("Contents");
  f.page.page_number = 2;
  f.page.line_on_page = 1;
  for (int i = 0; i < 58; ++i) emit_line(f.page, "body");
  EXPECT_TRUE(same_bytes(dos(test_support::repeated("body\n", 58)), f.written()));
  EXPECT_EQ(59, f.page.line_on_page);

  emit_line(f.page, "last");
  EXPECT_TRUE(same_bytes(dos("last\n\f\n2" + std::string(8, ' ') + "Contents\n\n\n"), f.written()));
  EXPECT_EQ(1, f.page.line_on_page);
  EXPECT_EQ(3u, f.page.page_number);

  for (int i = 0; i < 59; ++i) emit_line(f.page, "");
  EXPECT_TRUE(same_bytes(dos(test_support::repeated("\n", 59) + "\f\n" + std::string(62, ' ') +
                             "Contents" + std::string(8, ' ') + "3\n\n\n"),
                         f.written()));
}

}  // namespace
}  // namespace guideprint
