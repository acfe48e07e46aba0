#include "pdf/fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace guideprint::pdf {
namespace {

/// A fontconfig setup of its own, of the font files `files` alone, set for the test's life.
class font_setup {
 public:
  explicit font_setup(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      const std::string name = file.substr(file.rfind('/') + 1);
      ::symlink(file.c_str(), (folder_ + "/" + name).c_str());
    }
    std::ofstream(folder_ + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << folder_ << "</dir><cachedir>" << folder_
        << "/cache</cachedir></fontconfig>\n";
    const char* before = std::getenv("FONTCONFIG_FILE");
    if (before != nullptr) before_ = before;
    ::setenv("FONTCONFIG_FILE", (folder_ + "/fonts.conf").c_str(), 1);
  }
  ~font_setup() {
    if (before_) {
      ::setenv("FONTCONFIG_FILE", before_->c_str(), 1);
    } else {
      ::unsetenv("FONTCONFIG_FILE");
    }
  }

 private:
  test_support::scratch_folder scratch_{"guideprint-fonts"};
  std::string folder_ = scratch_.path;
  std::optional<std::string> before_;
};

// DejaVu Sans Mono and its Bold, both, or nothing: fontconfig's nearest other font is never
// taken for them, another monospaced one or the regular face for the bold.
TEST(FindUnicodeFonts, TakesDejaVuSansMonoAndItsBoldOnly) {
  const std::optional<font_files> installed = find_unicode_fonts();
  if (!installed) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  const std::string folder = installed->regular.substr(0, installed->regular.rfind('/'));
  {
    const font_setup both({installed->regular, installed->bold});
    const std::optional<font_files> found = find_unicode_fonts();
    ASSERT_TRUE(found.has_value());
    EXPECT_NE(std::string::npos, found->regular.find("DejaVuSansMono.ttf"));
    EXPECT_NE(std::string::npos, found->bold.find("DejaVuSansMono-Bold.ttf"));
  }
  const test_support::scratch_folder no_package("guideprint-no-fonts");  // the files gone too
  {
    const font_setup regular_only({installed->regular});
    EXPECT_FALSE(find_unicode_fonts(no_package.path).has_value()) << "no bold face";
  }
  {
    const font_setup others(
        {folder + "/DejaVuSans.ttf", folder + "/DejaVuSans-Bold.ttf", folder + "/DejaVuSerif.ttf"});
    EXPECT_FALSE(find_unicode_fonts(no_package.path).has_value()) << "other fonts only";
  }
  {
    const font_setup slanted(
        {folder + "/DejaVuSansMono-Oblique.ttf", folder + "/DejaVuSansMono-BoldOblique.ttf"});
    EXPECT_FALSE(find_unicode_fonts(no_package.path).has_value()) << "slanted faces only";
  }
}

// Where fontconfig finds them not (its setup has none, or its cache was left empty), the
// package's files are taken where both are there, and only then.
TEST(FindUnicodeFonts, FallsBackOnThePackagesFiles) {
  const std::optional<font_files> installed = find_unicode_fonts();
  if (!installed) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  const font_setup none({});
  test_support::scratch_folder package("guideprint-package-fonts");
  ::symlink(installed->regular.c_str(), package.file("DejaVuSansMono.ttf").c_str());
  EXPECT_FALSE(find_unicode_fonts(package.path).has_value()) << "the bold is missing";
  ::symlink(installed->bold.c_str(), package.file("DejaVuSansMono-Bold.ttf").c_str());
  const std::optional<font_files> found = find_unicode_fonts(package.path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(package.file("DejaVuSansMono.ttf"), found->regular);
  EXPECT_EQ(package.file("DejaVuSansMono-Bold.ttf"), found->bold);
}

}  // namespace
}  // namespace guideprint::pdf
