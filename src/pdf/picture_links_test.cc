#include "pdf/picture_links.h"

#include <gtest/gtest.h>

#include <string>

namespace guideprint::pdf {
namespace {

// A viewer by any path and case, after "run" and redirections, shows the first word that is
// no switch or keyword; other programs, and a viewer given no file, show nothing.
TEST(ViewerFileOf, TakesTheFileAViewerIsGiven) {
  const struct {
    std::string line;
    std::string file;
  } cases[] = {
      {"multiview pics/a.iff", "pics/a.iff"},
      {"MultiView Pics/A.IFF", "Pics/A.IFF"},
      {"run sys:utilities/multiview pics/a.iff", "pics/a.iff"},
      {"SYS:Utilities/MultiView Disk:pics/a.iff", "Disk:pics/a.iff"},
      {"RUN >NIL: <NIL: MultiView SCREEN pics/b.png", "pics/b.png"},
      {"multiview PUBSCREEN Workbench FILE \"pics/c d.gif\"", "pics/c d.gif"},
      {"multiview FONTSIZE 8 pics/e", "pics/e"},
      {"c:ppshow -q ram:x.iff", "ram:x.iff"},
      {"ViewTek pics/j.jpg", "pics/j.jpg"},
      {"vt pics/j.jpg >NIL:", "pics/j.jpg"},
      {"multiview", ""},
      {"multiview SCREEN", ""},
      {"ed notes.txt", ""},
      {"play sounds/a.8svx", ""},
      {"multiviewer pics/a.iff", ""},
      {"run", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.file, viewer_file_of(c.line)) << c.line;
}

}  // namespace
}  // namespace guideprint::pdf
