#include "pdf/guide_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace guideprint::pdf {
namespace {

// What a file a link names is, from its first bytes: a guide by its first line that is not
// empty; a picture by its signature, whatever follows; a text when it holds no NUL and few
// control bytes; anything else none of these.
TEST(KindOf, TellsGuidesTextsAndTheRest) {
  const std::string controls(2, '\x01');
  const struct {
    std::string name;
    std::string start;
    file_kind kind;
  } cases[] = {
      {"a guide", "@database x\n@node main\n", file_kind::guide},
      {"blank lines, then the command in another case",
       "\n\r\n  @DATABASE \"x\"\n",
       file_kind::guide},
      {"after a byte-order mark", "\xEF\xBB\xBF@Database x", file_kind::guide},
      {"@database not first", "Some text\n@database x\n", file_kind::text},
      {"a text with tabs, form feeds, escapes and Latin-1",
       "a\tb\fc\x1b[1md\xe9\r\n",
       file_kind::text},
      {"an empty file", "", file_kind::text},
      {"one control byte in a hundred", std::string(198, 'x') + controls, file_kind::text},
      {"more than one in a hundred", std::string(197, 'x') + controls + "\x7f", file_kind::other},
      {"a NUL", std::string("text\0more", 9), file_kind::other},
      {"an IFF ILBM", std::string("FORM\0\0\0\x10ILBMBMHD", 16), file_kind::picture},
      {"a PNG", "\x89PNG\r\n\x1A\n\0\0", file_kind::picture},
      {"a GIF, though it reads as text", "GIF89a text", file_kind::picture},
      {"a JPEG", "\xFF\xD8\xFF\xE0", file_kind::picture},
      {"a picture's start holding a guide", "GIF87a\n@database x\n", file_kind::picture},
      {"another IFF form",
       std::string("FORM\0\0\0\x10"
                   "8SVXVHDR",
                   16),
       file_kind::other},
      {"controls beyond the first 64 KB do not count",
       std::string(kind_sample, 'x') + std::string(2000, '\x01'),
       file_kind::text},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind, kind_of(c.start)) << c.name;
}

// A file read whole keeps no more room than its bytes, however large the reads were; its
// first bytes alone when asked for fewer.
TEST(GuideFile, ReadsAWholeFileIntoItsOwnRoom) {
  const std::string path = "/tmp/guideprint-file-test-" + std::to_string(::getpid());
  std::ofstream(path) << std::string(5000, 'g');
  guide_file file;
  ASSERT_EQ(0, file.open(path));
  std::string bytes;
  EXPECT_EQ(0, file.read_all(bytes));
  EXPECT_EQ(std::string(5000, 'g'), bytes);
  EXPECT_LT(bytes.capacity(), 5100u);
  // Room for the length and one byte more sees the end at once: the bytes are never copied
  // into a room twice their size, which would hold three times the file at the peak.
  guide_file again;
  ASSERT_EQ(0, again.open(path));
  std::string unshrunk;
  EXPECT_EQ(0, again.read_start(unshrunk, SIZE_MAX));
  EXPECT_EQ(5000u, unshrunk.size());
  EXPECT_LT(unshrunk.capacity(), 5100u);
  guide_file start;
  ASSERT_EQ(0, start.open(path));
  EXPECT_EQ(0, start.read_start(bytes, 10));
  EXPECT_EQ(std::string(10, 'g'), bytes);
  struct stat status;
  ASSERT_EQ(0, ::stat(path.c_str(), &status));
  EXPECT_TRUE(same_file(status, file.status()));
  struct stat elsewhere = status;
  elsewhere.st_dev += 1;
  EXPECT_FALSE(same_file(status, elsewhere)) << "the same inode on another device";
  ::unlink(path.c_str());
  guide_file missing;
  EXPECT_EQ(ENOENT, missing.open(path));
  struct stat device;
  ASSERT_EQ(0, ::stat("/dev/null", &device));
  EXPECT_FALSE(same_file(device, device)) << "a device is no guide, whatever its name";
}

// Standard input, whose length is not known before: read in growing blocks, then kept in no
// more room than its bytes.
TEST(GuideFile, ReadsStandardInputIntoItsOwnRoom) {
  int ends[2];
  ASSERT_EQ(0, ::pipe(ends));
  const std::string text(5000, 'p');
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(ends[1], text.data(), text.size()));
  ::close(ends[1]);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  std::string bytes;
  {
    guide_file input;
    EXPECT_EQ(0, input.open("-"));
    EXPECT_EQ(0, input.read_all(bytes));
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(text, bytes);
  EXPECT_LT(bytes.capacity(), 5100u);
}

}  // namespace
}  // namespace guideprint::pdf
