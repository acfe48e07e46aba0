#include "pdf/archive_package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lha_writer.h"
#include "scratch_folder.h"

namespace guideprint::pdf {
namespace {

using test_support::lha_archive;

const std::string a_guide = "@database x\n@node main\ntext\n";

// An archive by its first bytes: LHA's method at byte 2 in any header level, LZX's mark.
TEST(ArchiveKindOf, TellsLhaAndLzx) {
  const struct {
    std::string start;
    archive_kind kind;
  } cases[] = {
      {std::string("\x24\x1F-lh5-", 7), archive_kind::lha},
      {std::string("\x33\0-lh7-", 7), archive_kind::lha},
      {std::string("\x20\x10-lz4-", 7), archive_kind::lha},
      {std::string("\x20\x10-lh5", 6), archive_kind::none},
      {"LZX\0", archive_kind::lzx},
      {"@database x\n", archive_kind::none},
      {"", archive_kind::none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind, archive_kind_of(c.start)) << c.start;
}

// A member's path: backslashes as "/", leading "/" and "." dropped, Latin-1 in UTF-8; none
// where ".." would climb, or no name is left.
TEST(MemberPath, ReadsNamesAsTheirWritersMeantThem) {
  const struct {
    std::string name;
    std::string path;
  } cases[] = {
      {"Dir/Main.guide", "Dir/Main.guide"},
      {"Dir\\Sub\\Main.guide", "Dir/Sub/Main.guide"},
      {"/abs/x.guide", "abs/x.guide"},
      {"./a/./b", "a/b"},
      {"a//b", "a/b"},
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"a/../b", ""},
      {"..\\x", ""},
      {"/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, member_path(c.name)) << c.name;
}

// Every regular member in order, its kind by its bytes, the bytes kept of guides, texts and
// pictures only; folders and members with no path left are passed over.
TEST(ReadArchive, KeepsWhatCanBeBound) {
  const std::string picture("GIF89a\x01\0\x01\0\0\0\0;", 14);
  const archive_contents contents =
      read_archive(lha_archive({{"Disk/", ""},
                                {"Disk\\Main.guide", a_guide},
                                {"Disk/read.me", "Read me.\n"},
                                {"Disk/pic", picture},
                                {"Disk/tool", std::string("\0\0\x03\xF3", 4)},
                                {"../escape.guide", a_guide},
                                {"Disk/empty", ""},
                                {"Disk/caf\xE9.txt", "Latin-1\n"},
                                {"Disk/r\xC3\xA9.txt", "UTF-8\n"}}));
  ASSERT_EQ("", contents.problem);
  ASSERT_EQ(7u, contents.members.size());
  const struct {
    std::string path;
    file_kind kind;
    std::string bytes;
  } expected[] = {
      {"Disk/Main.guide", file_kind::guide, a_guide},
      {"Disk/read.me", file_kind::text, "Read me.\n"},
      {"Disk/pic", file_kind::picture, picture},
      {"Disk/tool", file_kind::other, ""},
      {"Disk/empty", file_kind::text, ""},
      {"Disk/caf\xC3\xA9.txt", file_kind::text, "Latin-1\n"},  // its Latin-1 name in UTF-8
      {"Disk/r\xC3\xA9.txt", file_kind::text, "UTF-8\n"},      // a UTF-8 name as it is
  };
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(expected[i].path, contents.members[i].path) << i;
    EXPECT_EQ(expected[i].kind, contents.members[i].kind) << i;
    EXPECT_EQ(expected[i].bytes, contents.members[i].bytes) << i;
  }
}

// A member that says it unpacks to more than the limit is not read, and what follows it is.
TEST(ReadArchive, PassesOverAMemberTooLargeToHold) {
  std::string archive = lha_archive({{"huge.guide", a_guide}, {"b.guide", a_guide}});
  archive.replace(11, 4, std::string("\xF0\xFF\xFF\xFF", 4));  // 4 GB unpacked, it says
  // The header's sum again.
  unsigned sum = 0;
  for (std::size_t at = 2; at < 2u + static_cast<unsigned char>(archive[0]); ++at) {
    sum += static_cast<unsigned char>(archive[at]);
  }
  archive[1] = static_cast<char>(sum & 0xFF);
  const archive_contents contents = read_archive(archive);
  ASSERT_EQ("", contents.problem);
  ASSERT_EQ(2u, contents.members.size());
  EXPECT_TRUE(contents.members[0].too_large);
  EXPECT_EQ("", contents.members[0].bytes);
  EXPECT_FALSE(contents.members[1].too_large);
  EXPECT_EQ(a_guide, contents.members[1].bytes);
}

// A damaged archive is refused whole, with libarchive's words: a member whose CRC fails, one
// cut short, a header cut short, bytes that are no LHA, more members than the limit.
TEST(ReadArchive, RefusesADamagedArchive) {
  const std::string good = lha_archive({{"Main.guide", a_guide}, {"b.guide", a_guide}});
  ASSERT_EQ("", read_archive(good).problem);
  std::string crc = good;
  crc[crc.find("text")] = 'T';  // the data no longer matches its CRC
  std::vector<std::pair<std::string, std::string>> many(most_members + 1, {"e", ""});
  for (std::size_t i = 0; i < many.size(); ++i) many[i].first = "e" + std::to_string(i);
  const struct {
    const char* name;
    std::string bytes;
    std::string problem_start;
  } cases[] = {
      {"CRC", crc, "a damaged archive ("},
      {"data cut", good.substr(0, good.find("text")), "a damaged archive ("},
      {"header cut", good.substr(0, 12), "a damaged archive ("},
      {"no LHA", "plain text, no archive", "a damaged archive ("},
      {"too many", lha_archive(many), "it holds more than 65536 members"},
  };
  many.pop_back();
  EXPECT_EQ("", read_archive(lha_archive(many)).problem) << "exactly the most members";
  for (const auto& c : cases) {
    const archive_contents contents = read_archive(c.bytes);
    EXPECT_TRUE(contents.problem.starts_with(c.problem_start))
        << c.name << ": " << contents.problem;
    EXPECT_TRUE(contents.members.empty()) << c.name;
  }
}

/// A package of the archive `members`, at the root "/x/disk.lha".
archive_package package_of(const std::vector<std::pair<std::string, std::string>>& members) {
  return archive_package("/x/disk.lha", read_archive(lha_archive(members)));
}

// Members are found as files on disk are: from the folder of the guide and from the first
// guide's, each name in any case (the name itself first, then the first in byte order), a
// volume's path from the archive's root; a folder is no file; nothing outside the archive.
TEST(ArchivePackage, FindsMembersAsFilesOnDisk) {
  const archive_package package = package_of({{"Disk/Main.guide", a_guide},
                                              {"Disk/news/Today.guide", a_guide},
                                              {"Disk/news/today.GUIDE", a_guide},
                                              {"Disk/news/TODAY.guide", a_guide},
                                              {"Disk/Pics/a.iff", "x"}});
  const std::string root = "/x/disk.lha", disk = root + "/Disk", news = disk + "/news";
  const auto found = [&](const std::string& path) {
    return disk_lookup{disk_outcome::found, root + "/" + path};
  };
  const disk_lookup missing{disk_outcome::missing, ""}, outside{disk_outcome::outside, ""},
      folder{disk_outcome::not_regular, ""};
  const struct {
    std::string file;
    std::string from;
    disk_lookup lookup;
  } cases[] = {
      {"news/Today.guide", disk, found("Disk/news/Today.guide")},
      {"NEWS/today.guide", disk, found("Disk/news/TODAY.guide")},  // first in byte order
      {"today.GUIDE", news, found("Disk/news/today.GUIDE")},       // exact
      {"Main.guide", news, found("Disk/Main.guide")},              // from the first guide's folder
      {"pics/A.IFF", disk, found("Disk/Pics/a.iff")},
      {"Pics", disk, folder},
      {"gone.guide", disk, missing},
      {"/Main.guide", news, found("Disk/Main.guide")},  // the parent folder
      {"//Disk/Main.guide", news, found("Disk/Main.guide")},
      {"///Main.guide", news, outside},  // above the archive
      {"../../../Main.guide", news, outside},
      {"Disk:Main.guide", news, found("Disk/Main.guide")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lookup, package.find(c.file, c.from, disk)) << c.file;
  ASSERT_NE(nullptr, package.member_at(root + "/Disk/Pics/a.iff"));
  EXPECT_EQ("x", package.member_at(root + "/Disk/Pics/a.iff")->bytes);
  EXPECT_EQ(nullptr, package.member_at(root + "/Disk/Pics"));
  EXPECT_EQ(nullptr, package.member_at("/x/other/Disk/Main.guide"));
}

/// A guide linking to `targets`.
std::string linking(const std::vector<std::string>& targets) {
  std::string guide = "@database x\n@node main\n";
  for (const std::string& target : targets) guide += "@{\"go\" link " + target + "}\n";
  return guide;
}

// The guide a run starts from: at the top, or in the one folder at the top; the first in name
// order that no other guide links to (its own links to itself do not count); the first of all
// where each is linked to; none without a guide there.
TEST(ArchivePackage, StartsFromTheGuideNoOtherLinksTo) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    std::optional<std::string> start;
  } cases[] = {
      {"the one not linked to",
       {{"b.guide", linking({"Main.guide/main"})},
        {"Main.guide", linking({"main.guide/x", "c.guide/main"})},
        {"c.guide", a_guide}},
       "/x/disk.lha/b.guide"},
      {"in the one top folder",
       {{"Mag/Index.guide", linking({"art.guide/main"})}, {"Mag/art.guide", a_guide}},
       "/x/disk.lha/Mag/Index.guide"},
      {"each linked: the first",
       {{"z.guide", linking({"y.guide/main"})}, {"y.guide", linking({"Z.GUIDE"})}},
       "/x/disk.lha/y.guide"},
      {"a file at the top beside the folder",
       {{"readme", "text\n"}, {"Mag/Index.guide", a_guide}},
       std::nullopt},
      {"linked by itself only",
       {{"a.guide", linking({"a.guide/two"})}, {"b.guide", a_guide}},
       "/x/disk.lha/a.guide"},
      {"no guide", {{"a.txt", "text\n"}}, std::nullopt},
      // A path held twice is its last member's, as unpacking leaves it.
      {"a guide replaced", {{"a.guide", a_guide}, {"a.guide", "text\n"}}, std::nullopt},
      {"a guide put in",
       {{"a.guide", std::string("\0\x01", 2)}, {"a.guide", a_guide}},
       "/x/disk.lha/a.guide"},
  };
  for (const auto& c : cases) {
    const archive_package package = package_of(c.members);
    EXPECT_EQ(c.start, package.start_guide()) << c.name;
    if (c.start) {
      EXPECT_EQ(file_kind::guide, package.member_at(*c.start)->kind) << c.name;
    }
  }
}

// Archives that LHA itself makes, each method and header level, read back to the bytes packed.
TEST(ReadArchive, ReadsEveryMethodAndHeaderLevel) {
  if (std::system("command -v jlha >/dev/null 2>&1") != 0) GTEST_SKIP() << "jlha is not installed";
  test_support::scratch_folder folder("guideprint-archive");
  std::string guide = "@database x\n@node main \"Main\"\n";
  for (int line = 0; line < 400; ++line)
    guide += "line " + std::to_string(line * line) + " of a guide\n";
  folder.add("Disk/Main.guide", guide);
  folder.add("Disk/more/b.txt", std::string(3000, 'b'));
  for (const char method : {'5', '6', '7'}) {
    for (const char level : {'0', '1', '2'}) {
      const std::string archive = folder.path + "/t.lha";
      const std::string command = std::string("cd ") + folder.path + " && rm -f t.lha && jlha c" +
                                  level + "o" + method +
                                  "q t.lha Disk/Main.guide Disk/more/b.txt >/dev/null 2>&1";
      ASSERT_EQ(0, std::system(command.c_str())) << method << level;
      std::ifstream in(archive, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      ASSERT_EQ(std::string("-lh") + method + "-", bytes.substr(2, 5)) << level;
      const archive_contents contents = read_archive(bytes);
      ASSERT_EQ("", contents.problem) << method << level;
      ASSERT_EQ(2u, contents.members.size()) << method << level;
      EXPECT_EQ("Disk/Main.guide", contents.members[0].path);
      EXPECT_EQ(guide, contents.members[0].bytes) << method << level;
      EXPECT_EQ(std::string(3000, 'b'), contents.members[1].bytes) << method << level;
    }
  }
}

}  // namespace
}  // namespace guideprint::pdf
