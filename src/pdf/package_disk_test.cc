#include "pdf/package_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scratch_folder.h"

namespace guideprint::pdf {
namespace {

// The package's folder is the first guide's; the folder a climbing path may reach is the one
// above it, but never the root of all; --root gives the one folder exactly.
TEST(BoundsFor, TakesTheFirstGuidesFolderAndTheOneAbove) {
  EXPECT_EQ((package_bounds{"/a/b", "/a"}), bounds_for("/a/b", ""));
  EXPECT_EQ((package_bounds{"/a", "/a"}), bounds_for("/a", ""));
  EXPECT_EQ((package_bounds{"/", "/"}), bounds_for("/", ""));
  EXPECT_EQ((package_bounds{"/x", "/x"}), bounds_for("/a/b", "/x"));
}

/// A folder of its own for a test, of guides that hold one line.
struct scratch_disk : test_support::scratch_folder {
  scratch_disk() : test_support::scratch_folder("guideprint-disk") {}
  void add(const std::string& name) const { scratch_folder::add(name, "@database x\n"); }
};

// Files as a viewer finds them, names in any case, the exact one first, the rest in byte
// order; never a file outside the package folder, through "..", leading "/"s, a volume or a
// symbolic link; its folders read once each.
TEST(PackageDisk, FindsFilesInAnyCaseInsideThePackageOnly) {
  scratch_disk disk;
  for (const char* name : {"disk/Main.guide",
                           "disk/main.guide",
                           "disk/mAIN.guide",
                           "disk/MAin.guide",
                           "disk2/x.guide",
                           "disk/news/DK_Red.guide",
                           "disk/INFO/prices.guide",
                           "disk/Mag5/review.guide",
                           "secret.guide",
                           "disk/a/Same.guide"}) {
    disk.add(name);
  }
  ::mkdir((disk.path + "/disk/folder.guide").c_str(), 0755);
  ::symlink("../secret.guide", (disk.path + "/disk/escape.guide").c_str());
  ::symlink("news/DK_Red.guide", (disk.path + "/disk/inside.guide").c_str());
  ::symlink("../disk2/x.guide", (disk.path + "/disk/beside.guide").c_str());
  const std::string root = disk.path + "/disk", news = root + "/news";
  package_disk files(bounds_for(root, ""));
  const auto found = [](std::string path) { return disk_lookup{disk_outcome::found, path}; };
  const disk_lookup missing{disk_outcome::missing, ""}, outside{disk_outcome::outside, ""};
  const struct {
    std::string file;
    disk_lookup lookup;
  } cases[] = {
      {"dk_red.guide", found(news + "/DK_Red.guide")},
      {"info/Prices.guide", found(root + "/INFO/prices.guide")},  // from the first guide's
      {"/main.guide", found(root + "/main.guide")},               // the exact name first
      {"/MAIN.GUIDE", found(root + "/MAin.guide")},               // then the first in order
      {"/Main.GUIDE", found(root + "/MAin.guide")},
      {"DC5:MAG5/Review.guide", found(root + "/Mag5/review.guide")},
      {"nothing.guide", missing},
      {"/folder.guide", missing},  // not a regular file
      {"/inside.guide", found(root + "/inside.guide")},
      {"escape.guide", outside},                         // a symbolic link out of the folder
      {"/escape.guide", found(root + "/escape.guide")},  // but not out of the one above
      {"beside.guide", outside},  // into a folder whose name only starts as the package's
      {"//secret.guide", found(disk.path + "/secret.guide")},    // one above, for a leading "/"
      {"///secret.guide", outside},                              // two above
      {"../secret.guide", missing},                              // not followed out of the folder
      {"SYS:secret.guide", found(disk.path + "/secret.guide")},  // a volume: one above
      {"SYS:../../../../../../etc/passwd", outside},
      {"/" + std::string(30, '/') + "etc/passwd", outside},
      {"a/same.guide/", found(root + "/a/Same.guide")},  // a trailing "/" names no more
      {"a/", missing},                                   // a folder is no file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.lookup, files.find(c.file, news, root)) << c.file;
  }
  // Every folder once, however often its names are asked for.
  const std::size_t read = files.folders_read();
  for (const auto& c : cases) files.find(c.file, news, root);
  EXPECT_EQ(read, files.folders_read());
  package_disk rooted(bounds_for(root, disk.path));
  EXPECT_EQ(found(disk.path + "/secret.guide"), rooted.find("../secret.guide", news, root))
      << "--root names the folder above";
}

}  // namespace
}  // namespace guideprint::pdf
