#include "pdf/paper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace guideprint::pdf {
namespace {

// Paper names as libpaper knows them, in any case; sizes upright, in points.
TEST(PaperNamed, GivesTheSizeOfEveryNameLibpaperKnows) {
  const struct {
    std::string name;
    double width, height;  // 0: no such paper
  } cases[] = {
      {"a4", 595.28, 841.89},
      {"A4", 595.28, 841.89},
      {"letter", 612, 792},
      {"Letter", 612, 792},
      {"LEGAL", 612, 1008},
      {"a5", 419.53, 595.28},
      {"executive", 522, 756},
      {"a3", 841.89, 1190.55},
      {"b5", 498.9, 708.66},
      {"no such paper", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<paper_size> size = paper_named(c.name);
    EXPECT_EQ(c.width != 0, size.has_value()) << c.name;
    if (!size) continue;
    EXPECT_NEAR(c.width, size->width, 0.01) << c.name;
    EXPECT_NEAR(c.height, size->height, 0.01) << c.name;
  }
}

/// Sets an environment variable for as long as it lives, then puts back what was there.
class environment_setting {
 public:
  environment_setting(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~environment_setting() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The paper asked for: -p, else PAPERSIZE unless empty, else the file PAPERCONF names (its
// first word outside comments, as libpaper gives it: in lower case), else libpaper's default;
// each says where it came from.
TEST(ChosenPaper, TakesTheOptionThenTheEnvironmentThenTheFile) {
  const std::string file = testing::TempDir() + "guideprint-papersize";
  std::ofstream(file) << "# the paper of this machine\n\n  A5  \n";
  const struct {
    std::string option;
    const char* papersize;
    const char* paperconf;
    std::string name, source;
  } cases[] = {
      {"legal", "a4", file.c_str(), "legal", "-p"},
      {"", "b5", file.c_str(), "b5", "PAPERSIZE"},
      {"", "nonsense", file.c_str(), "nonsense", "PAPERSIZE"},
      {"", "", file.c_str(), "a5", file},
      {"", nullptr, file.c_str(), "a5", file},
      {"", nullptr, "/nonexistent/papersize", "letter", "libpaper's default"},
  };
  for (const auto& c : cases) {
    const environment_setting size("PAPERSIZE", c.papersize);
    const environment_setting conf("PAPERCONF", c.paperconf);
    const paper_name chosen = chosen_paper(c.option);
    EXPECT_EQ(c.name, chosen.name) << c.option << " " << (c.papersize ? c.papersize : "unset");
    EXPECT_EQ(c.source, chosen.source) << c.option << " " << (c.papersize ? c.papersize : "unset");
  }
  std::remove(file.c_str());
}

}  // namespace
}  // namespace guideprint::pdf
