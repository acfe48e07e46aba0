#include "pdf/guide_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace guideprint::pdf {
namespace {

// Paths as the command line gives them, made absolute; folders and names.
TEST(AbsolutePath, ResolvesTheCurrentFolderAndDots) {
  EXPECT_EQ("/home/u/disk/a.guide", absolute_path("disk/a.guide", "/home/u"));
  EXPECT_EQ("/home/u/a.guide", absolute_path("./disk/../a.guide", "/home/u"));
  EXPECT_EQ("/a.guide", absolute_path("/x/../a.guide", "/home/u"));
  EXPECT_EQ("/a.guide", absolute_path("../../../a.guide", "/home/u"));
  EXPECT_EQ("/home/u", folder_of("/home/u/a.guide"));
  EXPECT_EQ("/", folder_of("/a.guide"));
  EXPECT_EQ("a.guide", file_name_of("/home/u/a.guide"));
}

// The places a link's file may be, in the order viewers try them: from the holder's folder,
// then from the first guide's; "/" is the parent folder; a volume's path from the first
// guide's folder and each one above it.
TEST(CandidatePaths, TriesTheHoldersFolderThenTheFirstGuides) {
  const struct {
    std::string file;
    std::vector<std::string> paths;
  } cases[] = {
      {"b.guide", {"/disk/news/b.guide", "/disk/b.guide"}},
      {"info/prices.guide", {"/disk/news/info/prices.guide", "/disk/info/prices.guide"}},
      {"/b.guide", {"/disk/b.guide", "/b.guide"}},
      {"//b.guide", {"/b.guide"}},
      {"x//b.guide", {"/disk/news/b.guide", "/disk/b.guide"}},
      {"DC5:Mag5/review.guide", {"/disk/Mag5/review.guide", "/Mag5/review.guide"}},
      {"Vol:/up.guide", {"/up.guide", "/up.guide"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.paths, candidate_paths(c.file, "/disk/news", "/disk")) << c.file;
  }
}

// Which bound guide a link's file names: the first candidate that is one, in any case; a
// volume's path anywhere below; else the one guide of that file name; nothing when the name is
// no bound guide's or two have it.
TEST(FindBoundGuide, FindsTheGuideAViewerWould) {
  const std::vector<std::string> bound = {
      "/disk/Main.guide",             // 0: the first guide
      "/disk/news/Today.guide",       // 1
      "/disk/info/Prices.guide",      // 2
      "/disk/news/info/Local.guide",  // 3
      "/disk/Mag5/Review.guide",      // 4
      "/disk/a/Same.guide",           // 5
      "/disk/b/Same.guide",           // 6
      "/disk/news/Prices.guide",      // 7: the same name as 2, in the holder's folder
  };
  const struct {
    std::size_t from;
    std::string file;
    std::optional<std::size_t> found;
  } cases[] = {
      {0, "news/today.guide", 1},  // relative to the holder, in any case
      {1, "TODAY.GUIDE", 1},
      {1, "/main.guide", 0},                   // the parent folder
      {1, "info/prices.guide", 2},             // from the first guide's folder: no news/info/prices
      {1, "info/local.guide", 3},              // from the holder's folder first
      {1, "prices.guide", 7},                  // the holder's folder wins over the name
      {0, "prices.guide", std::nullopt},       // two of that name, neither in a tried folder
      {1, "DC5:Mag5/review.guide", 4},         // a volume: from the first guide's folder
      {1, "Other:disk/Mag5/Review.guide", 4},  // a volume path that ends a bound path
      {2, "Review.guide", 4},                  // the one guide of that name
      {0, "same.guide", std::nullopt},         // two guides of that name
      {0, "a/same.guide", 5},
      {0, "missing.guide", std::nullopt},
      {0, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.found, find_bound_guide(bound, c.from, c.file)) << c.from << " " << c.file;
  }
}

// Where each link goes: a node of its own guide, or of the bound guide its file names, found
// in any case; FILE/main a guide's first node when it has no node main; nowhere for a node no
// guide has, and nowhere, counted, for a file not bound.
TEST(ResolveLinks, FindsEachLinksGuideAndNode) {
  guide_structure main_guide, other;
  main_guide.nodes = {
      {{"Main", 0}, {"", 0}, 1}, {{"main", 0}, {"", 0}, 2}, {{"Next", 0}, {"", 0}, 3}};
  other.nodes = {{{"intro", 0}, {"", 0}, 1}, {{"later", 0}, {"", 0}, 2}};
  main_guide.links = {
      {10, 12, "NEXT"},               // its own node, in any case
      {20, 22, "main"},               // the first node of a name
      {30, 32, "Other.guide/LATER"},  // another guide's node
      {40, 42, "other.guide/main"},   // no node main there: its first node
      {50, 52, "other.guide/none"},   // no such node: nowhere
      {60, 62, "pic.iff/main"},       // a file not bound: nowhere, counted
      {70, 72, "nosuchnode"},         // no such node of its own
      {80, 82, "/Main"},              // no file at all
  };
  other.links = {{90, 92, "/Main.guide/main"}};  // the parent folder: there is a node main
  std::vector<std::string> unbound;
  const std::vector<std::vector<part_link>> links =
      resolve_links({"/disk/Main.guide", "/disk/sub/Other.guide"}, {&main_guide, &other}, unbound);
  ASSERT_EQ(2u, links.size());
  EXPECT_EQ(
      (std::vector<part_link>{{10, 12, 0, 3}, {20, 22, 0, 1}, {30, 32, 1, 2}, {40, 42, 1, 1}}),
      links[0]);
  EXPECT_EQ((std::vector<part_link>{{90, 92, 0, 1}}), links[1]);
  EXPECT_EQ(std::vector<std::string>{"pic.iff"}, unbound);
}

/// A folder of its own for a test, removed with what it holds.
class package_folder {
 public:
  package_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/guideprint-package-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  ~package_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  void add(const std::string& name, const std::string& text) {
    const std::string file = path + "/" + name;
    ::mkdir(std::string(folder_of(file)).c_str(), 0755);
    std::ofstream(file) << text;
  }
  std::string path;
};

// On disk, names are found in any case, the exact one first, by the same steps.
TEST(FindOnDisk, FindsFilesInAnyCase) {
  package_folder disk;
  disk.add("Main.guide", "@database main\n");
  disk.add("news/DK_Red.guide", "@database red\n");
  disk.add("INFO/prices.guide", "@database prices\n");
  disk.add("Mag5/review.guide", "@database review\n");
  ::mkdir((disk.path + "/folder.guide").c_str(), 0755);
  const std::string news = disk.path + "/news";
  const struct {
    std::string file;
    std::optional<std::string> found;
  } cases[] = {
      {"dk_red.guide", news + "/DK_Red.guide"},
      {"info/Prices.guide", disk.path + "/INFO/prices.guide"},
      {"/main.guide", disk.path + "/Main.guide"},
      {"DC5:MAG5/Review.guide", disk.path + "/Mag5/review.guide"},
      {"nothing.guide", std::nullopt},
      {"/folder.guide", std::nullopt},  // not a regular file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.found, find_on_disk(c.file, news, disk.path)) << c.file;
  }
}

// A guide is told by its first line that is not empty.
TEST(LooksLikeGuide, WantsDatabaseFirst) {
  EXPECT_TRUE(looks_like_guide("@database x\n"));
  EXPECT_TRUE(looks_like_guide("\n\r\n  @DATABASE \"x\"\n"));
  EXPECT_TRUE(looks_like_guide("\xEF\xBB\xBF@Database x"));
  EXPECT_FALSE(looks_like_guide("FORM\0\0\0\x10ILBM"));
  EXPECT_FALSE(looks_like_guide("Some text\n@database x\n"));
  EXPECT_FALSE(looks_like_guide(""));
}

// The one line about links to files not bound: names in any case, the most named first.
TEST(UnboundSummary, CountsTheLinksByFileName) {
  EXPECT_EQ("", unbound_summary({}));
  EXPECT_EQ("1 link leads to files not bound: pic.iff (1)", unbound_summary({"gfx/pic.iff"}));
  EXPECT_EQ("4 links lead to files not bound: MTG.guide (3), AN_RED.guide (1)",
            unbound_summary({"AN_RED.guide", "MTG.guide", "mtg.GUIDE", "Vol:x/MTG.guide"}));
  std::vector<std::string> many;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "a"}) many.emplace_back(name);
  EXPECT_EQ("8 links lead to files not bound: a (2), b (1), c (1), d (1), e (1) and 2 more",
            unbound_summary(many));
}

}  // namespace
}  // namespace guideprint::pdf
