#include "pdf/package_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
  const disk_lookup missing{disk_outcome::missing, ""}, outside{disk_outcome::outside, ""},
      not_regular{disk_outcome::not_regular, ""};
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
      {"/folder.guide", not_regular},  // a folder is no file to read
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
      {"a/", not_regular},                               // nor is this one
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
  package_disk whole(bounds_for(root, "/"));
  EXPECT_EQ(found(root + "/main.guide"), whole.find("main.guide", root, root)) << "--root /";
}

// A folder reached by many paths (links to ".") is read once, by its device and inode, and a
// file through them is found where it really is.
TEST(PackageDisk, ReadsAFolderOnceHoweverManyPathsReachIt) {
  scratch_disk disk;
  disk.add("disk/x.guide");
  const std::string root = disk.path + "/disk";
  ::symlink(".", (root + "/a").c_str());
  ::symlink(".", (root + "/b").c_str());
  package_disk files(bounds_for(root, ""));
  std::string deep = "x.guide";
  for (int i = 0; i < 12; ++i) deep = (i % 2 == 0 ? "a/" : "b/") + deep;
  EXPECT_EQ(disk_outcome::found, files.find(deep, root, root).outcome);
  EXPECT_EQ(disk_outcome::found, files.find("b/a/b/x.guide", root, root).outcome);
  EXPECT_EQ(1u, files.folders_read());
  const opened_file opened = files.open_found(root + "/" + deep);
  EXPECT_EQ(open_outcome::opened, opened.outcome);
  if (opened.descriptor >= 0) ::close(opened.descriptor);
}

/// What opening `path` (found already) comes to after `change` has been done to the disk.
open_outcome after_change(package_disk& files, const std::string& path) {
  const opened_file opened = files.open_found(path);
  if (opened.descriptor >= 0) ::close(opened.descriptor);
  EXPECT_EQ(opened.outcome == open_outcome::opened, opened.descriptor >= 0) << path;
  return opened.outcome;
}

// A file found is opened again only beneath the package and only as the file found: what the
// disk puts in its place since (a link out, a FIFO, another file, nothing) is refused, at once.
TEST(PackageDisk, OpensWhatItFoundAndNothingPutInItsPlace) {
  scratch_disk disk;
  const std::string root = disk.path + "/disk";
  for (const char* name : {"disk/same.guide",
                           "disk/link.guide",
                           "disk/fifo.guide",
                           "disk/other.guide",
                           "disk/gone.guide",
                           "disk/sub/deep.guide",
                           "disk/closed.guide",
                           "disk/folder/in.guide",
                           "secret.guide"}) {
    disk.add(name);
  }
  ::symlink("same.guide", (root + "/alias.guide").c_str());  // found through a link inside
  package_disk files(bounds_for(root, ""));
  for (const char* name : {"same.guide",
                           "link.guide",
                           "fifo.guide",
                           "other.guide",
                           "gone.guide",
                           "sub/deep.guide",
                           "closed.guide",
                           "folder/in.guide"}) {
    ASSERT_EQ(disk_outcome::found, files.find(name, root, root).outcome) << name;
  }
  const auto replace = [&](const std::string& name) { ::unlink((root + "/" + name).c_str()); };
  replace("link.guide");
  ::symlink("../secret.guide", (root + "/link.guide").c_str());
  replace("fifo.guide");
  ::mkfifo((root + "/fifo.guide").c_str(), 0644);
  ::rename((root + "/other.guide").c_str(), (root + "/kept.guide").c_str());
  disk.add("disk/other.guide");  // a new file of the same name, the old one still there
  replace("gone.guide");
  ::rename((root + "/sub").c_str(), (root + "/moved").c_str());
  disk.add("elsewhere/deep.guide");
  ::symlink((disk.path + "/elsewhere").c_str(), (root + "/sub").c_str());  // now a link out
  ::chmod((root + "/closed.guide").c_str(), 0);
  std::filesystem::remove_all(root + "/folder");
  disk.add("disk/folder");  // a file where its folder was
  ASSERT_EQ(disk_outcome::found, files.find("alias.guide", root, root).outcome);
  ::unlink((root + "/alias.guide").c_str());
  ::symlink("../secret.guide", (root + "/alias.guide").c_str());  // now out
  EXPECT_EQ(open_outcome::opened, after_change(files, root + "/same.guide"));
  EXPECT_EQ(open_outcome::outside, after_change(files, root + "/link.guide"));
  EXPECT_EQ(open_outcome::not_regular, after_change(files, root + "/fifo.guide"));
  EXPECT_EQ(open_outcome::changed, after_change(files, root + "/other.guide"));
  EXPECT_EQ(open_outcome::missing, after_change(files, root + "/gone.guide"));
  EXPECT_EQ(open_outcome::outside, after_change(files, root + "/sub/deep.guide"));
  EXPECT_EQ(open_outcome::outside, after_change(files, root + "/alias.guide"));
  EXPECT_EQ(open_outcome::missing, after_change(files, root + "/folder/in.guide"));
  EXPECT_EQ(open_outcome::missing, after_change(files, root + "/never.guide"));  // not found
  if (::geteuid() != 0) {
    EXPECT_EQ(open_outcome::unreadable, after_change(files, root + "/closed.guide"));
  }
}

// A package named through a symbolic link to its folder holds the files of that folder, and
// a folder named with a trailing "/" is found as what it is, no file to print.
TEST(PackageDisk, TakesAPackageNamedThroughALink) {
  scratch_disk disk;
  disk.add("real/Main.guide");
  ::mkdir((disk.path + "/real/pics").c_str(), 0755);
  ::symlink("real", (disk.path + "/named").c_str());
  const std::string named = disk.path + "/named";
  package_disk files(package_bounds{named, named});
  const disk_lookup found = files.find("Main.guide", named, named);
  EXPECT_EQ(disk_outcome::found, found.outcome);
  EXPECT_EQ(open_outcome::opened, after_change(files, found.path));
  EXPECT_EQ(disk_outcome::not_regular, files.find("pics/", named, named).outcome);
}

// Without openat2, a name at a time: no symbolic link and no ".." on the way is followed.
TEST(OpenBeneathByNames, FollowsNoLinkAndNoParent) {
  scratch_disk disk;
  disk.add("disk/a/b.guide");
  disk.add("secret.guide");
  const std::string root = disk.path + "/disk";
  ::symlink("../secret.guide", (root + "/out.guide").c_str());
  ::symlink("a", (root + "/alias").c_str());
  const int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const struct {
    std::string relative;
    int error;  // 0: opened
  } cases[] = {
      {"a/b.guide", 0},
      {"a//b.guide", 0},
      {"out.guide", ELOOP},
      {"alias/b.guide", ELOOP},
      {"../secret.guide", EXDEV},
      {"a/../a/b.guide", EXDEV},
      {"a/none", ENOENT},
  };
  for (const auto& c : cases) {
    errno = 0;
    const int opened = open_beneath_by_names(folder, c.relative);
    EXPECT_EQ(c.error, opened < 0 ? errno : 0) << c.relative;
    if (opened >= 0) ::close(opened);
  }
  ::close(folder);
}

}  // namespace
}  // namespace guideprint::pdf
