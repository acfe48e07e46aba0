#include "pdf/amiga_paths.h"

#include <gtest/gtest.h>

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

// A path seen from a folder: what follows the folder where it lies below it, else itself.
TEST(RelativeTo, TakesTheFolderAway) {
  EXPECT_EQ("news/Today.guide", relative_to("/disk/news/Today.guide", "/disk"));
  EXPECT_EQ("/disk2/x.guide", relative_to("/disk2/x.guide", "/disk"));
  EXPECT_EQ("/disk", relative_to("/disk", "/disk"));
  EXPECT_EQ("x.guide", relative_to("/x.guide", "/"));
}

// The places a link's file may be, in the order viewers try them: from the holder's folder,
// then from the first guide's; "/" is the parent folder; a volume's path from the first
// guide's folder and each one above it.
TEST(CandidatePaths, TriesTheHoldersFolderThenTheFirstGuides) {
  const struct {
    std::string file;
    std::vector<std::string> paths;
    bool climbs;
  } cases[] = {
      {"b.guide", {"/disk/news/b.guide", "/disk/b.guide"}, false},
      {"info/prices.guide", {"/disk/news/info/prices.guide", "/disk/info/prices.guide"}, false},
      {"/b.guide", {"/disk/b.guide", "/b.guide"}, true},
      {"//b.guide", {"/b.guide"}, true},
      {"x//b.guide", {"/disk/news/b.guide", "/disk/b.guide"}, false},
      {"DC5:Mag5/review.guide", {"/disk/Mag5/review.guide", "/Mag5/review.guide"}, true},
      {"Vol:/up.guide", {"/up.guide", "/up.guide"}, true},
      {"Vol:", {"/disk", "/"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.paths, candidate_paths(c.file, "/disk/news", "/disk")) << c.file;
    EXPECT_EQ(c.climbs, climbs_out(c.file)) << c.file;
  }
  EXPECT_EQ("Mag5/x", volume_path("DC5:Mag5/x").value());
  EXPECT_EQ("a:b", volume_path("DC5:a:b").value()) << "the volume ends at the first colon";
  EXPECT_FALSE(volume_path("Mag5/x").has_value());
}

}  // namespace
}  // namespace guideprint::pdf
