#include "pdf/guide_binding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "lha_writer.h"
#include "pdf/exit_statuses.h"
#include "scratch_folder.h"

namespace guideprint::pdf {
namespace {

/// The setup of a binding of Latin-1 guides in the reading layout, run in the folder `current`.
binding_setup latin1_setup(const std::string& current,
                           linked_files linked = linked_files::left_out,
                           const std::string& output = "-") {
  return {guide_encoding::latin1,
          windows_1252(),
          line_rule::reading_layout,
          linked,
          "",
          current,
          output,
          {}};
}

/// A binding in the folder `current`, of the guides `guides` (names and texts) held in memory.
guide_binding bound(const std::vector<std::pair<std::string, std::string>>& guides,
                    const std::string& current = "/disk") {
  guide_binding binding(latin1_setup(current));
  for (const auto& [name, text] : guides) binding.add_bytes(name, text);
  EXPECT_FALSE(binding.bind().has_value());
  return binding;
}

/// A guide of one node whose links go to `targets`, each labelled by its target.
std::string linking(const std::vector<std::string>& targets) {
  std::string text = "@database x\n@node start \"Start\"\n";
  for (const std::string& target : targets) text += "@{\"" + target + "\" link " + target + "}\n";
  return text;
}

/// Where the links of part `part` go, as "target -> part:page", or "target: lost" for those
/// that lead nowhere; in the order of the part's links.
std::vector<std::string> destinations(const guide_binding& binding, std::size_t part) {
  const bound_part& holder = binding.parts()[part];
  std::vector<std::string> found;
  std::size_t next = 0;
  for (const link_entry& link : holder.structure.links) {
    if (next < holder.links.size() && holder.links[next].begin == link.begin) {
      const part_link& to = holder.links[next++];
      found.push_back(link.target + " -> " + std::to_string(to.part) + ":" +
                      std::to_string(to.page));
    } else {
      found.push_back(link.target + ": lost");
    }
  }
  return found;
}

// Which bound guide a link's file names, as a viewer finds it: a candidate path in any case,
// the one spelt so among names that differ in case only; a volume's path that ends a bound
// path; else the one guide of that file name. Nodes in any case; FILE/main a guide's first
// node when it has no node main, for other files only.
TEST(GuideBinding, FindsEachLinksGuideAndNode) {
  const std::string two_nodes = "@database x\n@node first \"F\"\nx\n@node second \"S\"\ny\n";
  const guide_binding binding = bound({
      {"Main.guide",  // 0: the first guide, node start
       linking({"news/today.guide/main",
                "NEWS/TODAY.GUIDE/second",
                "info/prices.guide/first",
                "prices.guide/first",
                "DC5:Mag5/review.guide/second",
                "DC5:MAG7/deep.GUIDE/first",
                "DC5:ag7/deep.guide/first",
                "Vol:view.guide/first",
                "same.guide/first",
                "a/same.guide/first",
                "missing.guide/first",
                "main.guide/first",
                "Main.guide/first",
                "MAIN.GUIDE/start",
                "main",
                "news/today.guide//start"})},
      {"news/Today.guide",  // 1, node start
       linking({"/Main.guide/start",
                "info/local.guide/second",
                "info/prices.guide/second",
                "prices.guide/first",
                "review.guide/MAIN",
                "local.guide/MAIN"})},
      {"info/Prices.guide", two_nodes},      // 2
      {"news/info/Local.guide", two_nodes},  // 3
      {"Mag5/Review.guide", two_nodes},      // 4
      {"a/Same.guide", two_nodes},           // 5
      {"b/Same.guide", two_nodes},           // 6
      {"news/Prices.guide", two_nodes},      // 7: the name of 2, in 1's folder
      {"main.guide", two_nodes},             // 8: 0's name in another case
      {"old/Review.guide", two_nodes},       // 9: 4's name elsewhere
      {"sub/Mag7/Deep.guide", two_nodes},    // 10: below the folder a volume starts from
      {"other/Deep.guide", two_nodes},       // 11: its name elsewhere
  });
  ASSERT_EQ(12u, binding.parts().size());
  EXPECT_EQ((std::vector<std::string>{
                "news/today.guide/main -> 1:1",         // no node main there: its first node
                "NEWS/TODAY.GUIDE/second: lost",        // Today has no node second
                "info/prices.guide/first -> 2:1",       // a path in any case
                "prices.guide/first: lost",             // two of that name, in no folder tried
                "DC5:Mag5/review.guide/second -> 4:2",  // a volume from the first guide's folder
                "DC5:MAG7/deep.GUIDE/first -> 10:1",    // a volume's path that ends a bound one
                "DC5:ag7/deep.guide/first: lost",       // but only at a folder's start
                "Vol:view.guide/first: lost",           // view.guide is no Review.guide
                "same.guide/first: lost",               // two guides of that name
                "a/same.guide/first -> 5:1",
                "missing.guide/first: lost",
                "main.guide/first -> 8:1",  // of two names that differ in case, the one spelt so
                "Main.guide/first: lost",   // the first guide has no node first
                "MAIN.GUIDE/start -> 0:1",  // neither spelt so: the first in byte order
                "main: lost",               // its own node main: none, and no first node for it
                "news/today.guide//start -> 1:1"}),  // a trailing "/" names no more
            destinations(binding, 0));
  EXPECT_EQ((std::vector<std::string>{
                "/Main.guide/start -> 0:1",         // "/" is the parent folder
                "info/local.guide/second -> 3:2",   // from the holder's folder
                "info/prices.guide/second -> 2:2",  // else from the first guide's
                "prices.guide/first -> 7:1",        // the holder's folder wins over the name
                "review.guide/MAIN: lost",          // two of that name
                "local.guide/MAIN -> 3:1"}),        // the one of that name; MAIN its first node
            destinations(binding, 1));
}

/// A folder of its own for a test, its package the folder "disk" inside it.
struct scratch_package {
  scratch_package() { std::filesystem::create_directory(path); }
  void add(const std::string& name, const std::string& text) const {
    folder.add("disk/" + name, text);
  }
  test_support::scratch_folder folder{"guideprint-binding"};
  std::string top = folder.path;
  std::string path = top + "/disk";
};

/// The lost links of a binding, as 'part:line "label" -> target: why'.
std::vector<std::string> lost_of(const guide_binding& binding) {
  std::vector<std::string> lines;
  for (const lost_link& link : binding.lost_links()) {
    const std::string line = lost_line(link, binding.parts()[link.part]);
    lines.push_back(std::to_string(link.part) + ":" + std::to_string(link.line) + " \"" +
                    link.label + "\"" + line.substr(line.find(" -> ")));
  }
  return lines;
}

// With -f: the guides and the texts the links name are bound, breadth first; the others are
// told, each with its line, its label and why it leads nowhere: a sound, a missing file, a
// guide found without a node, a file outside the package, a node no guide has, no file at
// all; a label folded across two rows once. Without -f, a guide or a text on disk is not bound.
TEST(GuideBinding, FollowsWhatLinksNameAndTellsWhereTheyLeadNowhere) {
  scratch_package disk;
  disk.add("Main.guide",
           "@database \"Main\"\n@wordwrap\n@node main \"Main\"\n"
           "@{\"News\" link news/Today.guide/main}\n"  // line 4
           "@{\"Sound\" link gfx/beep.8svx/main}\n"
           "@{\"Text\" link readme.txt/any}\n"
           "@{\"Gone\" link gone.guide/main}\n"
           "@{\"Stub\" link stub.guide/main}\n"
           "@{\"Out\" link //outside.guide/main}\n"  // line 9
           "@{\"Nowhere\" link Main.guide/nosuchnode}\n"
           "@{\"Empty\" link /Main}\n" +
               std::string(75, 'x') + " @{\"two words\" link gone2.guide/main}\n" +
               "@{\"Alias\" link Alias.guide/main}\n");  // line 13: Today by another name
  disk.add(
      "news/Today.guide",
      "@database \"Today\"\n@node main \"Today\"\n@{\"Prices\" link info/prices.guide/table}\n");
  disk.add("info/prices.guide", "@database \"P\"\n@node table \"Table\"\nprices\n");
  disk.add("gfx/beep.8svx",
           std::string("FORM\0\0\0\x10"
                       "8SVX",
                       12));
  disk.add("readme.txt", "Read me.\n");
  disk.add("stub.guide", "@database \"stub\"\nno node at all\n");
  disk.folder.add("outside.guide", "@database out\n@node main\n");
  ::symlink("news/Today.guide", (disk.path + "/Alias.guide").c_str());
  for (const linked_files linked : {linked_files::bound, linked_files::left_out}) {
    guide_binding binding(latin1_setup(disk.path, linked));
    ASSERT_FALSE(binding.add("Main.guide").has_value());
    ASSERT_FALSE(binding.bind().has_value());
    std::vector<std::string> names;
    for (const bound_part& part : binding.parts()) names.push_back(part.name);
    if (linked == linked_files::bound) {
      EXPECT_EQ((std::vector<std::string>{
                    "Main.guide", "news/Today.guide", "readme.txt", "info/prices.guide"}),
                names);
      EXPECT_EQ(part_kind::text, binding.parts()[2].kind);
      EXPECT_EQ((std::vector<std::string>{"news/Today.guide/main -> 1:1",
                                          "gfx/beep.8svx/main: lost",
                                          "readme.txt/any -> 2:1",  // any node of a text
                                          "gone.guide/main: lost",
                                          "stub.guide/main: lost",
                                          "//outside.guide/main: lost",
                                          "Main.guide/nosuchnode: lost",
                                          "/Main: lost",
                                          "gone2.guide/main: lost",
                                          "gone2.guide/main: lost",     // its second row
                                          "Alias.guide/main -> 1:1"}),  // the file bound
                destinations(binding, 0));
      EXPECT_EQ((std::vector<std::string>{"info/prices.guide/table -> 3:1"}),
                destinations(binding, 1));
      EXPECT_EQ((std::vector<std::string>{
                    "0:5 \"Sound\" -> gfx/beep.8svx/main: not a guide or text",
                    "0:7 \"Gone\" -> gone.guide/main: no such file",
                    "0:8 \"Stub\" -> stub.guide/main: no node main in stub.guide",
                    "0:9 \"Out\" -> //outside.guide/main: outside the package folder (--root)",
                    "0:10 \"Nowhere\" -> Main.guide/nosuchnode: no node nosuchnode in Main.guide",
                    "0:11 \"Empty\" -> /Main: no such file",
                    "0:12 \"two words\" -> gone2.guide/main: no such file"}),
                lost_of(binding));
    } else {
      EXPECT_EQ(std::vector<std::string>{"Main.guide"}, names);
      std::vector<lost_reason> reasons;
      for (const lost_link& link : binding.lost_links()) reasons.push_back(link.reason);
      EXPECT_EQ((std::vector<lost_reason>{lost_reason::not_bound,
                                          lost_reason::not_guide_or_text,
                                          lost_reason::not_bound,
                                          lost_reason::no_such_file,
                                          lost_reason::not_bound,
                                          lost_reason::outside_package,
                                          lost_reason::no_such_node,
                                          lost_reason::no_such_file,
                                          lost_reason::no_such_file,
                                          lost_reason::not_bound}),
                reasons);
    }
  }
}

// Each link to something that is no file to print says what is there: a FIFO, a folder and a
// device are neither guides nor texts (and are never waited on), a link to a device outside
// the package is outside it, a text that turns to holes or a program after its first 64 KB is
// not text (and is not read whole), a file the user may not read cannot be read.
TEST(GuideBinding, SaysWhatStandsWhereALinkLeads) {
  scratch_package disk;
  disk.add("Main.guide",
           "@database \"Main\"\n@node main \"Main\"\n"
           "@{\"FIFO\" link pipe.txt/main}\n"  // line 3
           "@{\"Folder\" link folder.guide/main}\n"
           "@{\"Zero\" link zero.txt/main}\n"
           "@{\"Holes\" link holes.txt/main}\n"
           "@{\"Text\" link long.txt/main}\n"
           "@{\"Closed\" link closed.guide/main}\n"
           "@{\"Picture\" link pic.iff/main}\n"
           "@{\"Strays\" link strays.txt/main}\n"
           "@{\"Few\" link few.txt/main}\n");
  ::mkfifo((disk.path + "/pipe.txt").c_str(), 0644);
  ::mkdir((disk.path + "/folder.guide").c_str(), 0755);
  ::symlink("/dev/zero", (disk.path + "/zero.txt").c_str());
  std::string holes(2 * kind_sample, 't');
  holes[kind_sample + 7] = '\0';
  disk.add("holes.txt", holes);
  disk.add("long.txt", std::string(3 * kind_sample, 't'));
  // Past its first 64 KB, one byte in 50 a control code that text does not hold: 2 % of the
  // whole, not text; one in 400 (0.25 %) is.
  std::string strays(3 * kind_sample, 't'), few = strays;
  for (std::size_t at = kind_sample; at < strays.size(); at += 50) strays[at] = '\x01';
  for (std::size_t at = kind_sample; at < few.size(); at += 400) few[at] = '\x01';
  disk.add("strays.txt", strays);
  disk.add("few.txt", few);
  disk.add("closed.guide", "@database \"c\"\n@node main\n");
  disk.add("pic.iff", std::string("FORM\0\0\0\x10ILBM\n@node main\nx\n", 26));  // a node inside
  ::chmod((disk.path + "/closed.guide").c_str(), 0);
  guide_binding binding(latin1_setup(disk.path, linked_files::bound));
  ASSERT_FALSE(binding.add("Main.guide").has_value());
  ASSERT_FALSE(binding.bind().has_value());
  std::vector<std::string> names;
  for (const bound_part& part : binding.parts()) names.push_back(part.name);
  const bool root = ::geteuid() == 0;  // root reads any file
  std::vector<std::string> bound_names = {"Main.guide", "long.txt"};
  if (root) bound_names.push_back("closed.guide");
  bound_names.push_back("few.txt");
  EXPECT_EQ(bound_names, names);
  std::vector<std::string> expected = {
      "0:3 \"FIFO\" -> pipe.txt/main: not a guide or text",
      "0:4 \"Folder\" -> folder.guide/main: not a guide or text",
      "0:5 \"Zero\" -> zero.txt/main: outside the package folder (--root)",
      "0:6 \"Holes\" -> holes.txt/main: not a guide or text"};
  if (!root) expected.push_back("0:8 \"Closed\" -> closed.guide/main: cannot be read");
  expected.push_back(
      "0:9 \"Picture\" -> pic.iff/main: not a picture it can read: it has no BMHD "
      "chunk");
  expected.push_back("0:10 \"Strays\" -> strays.txt/main: not a guide or text");
  EXPECT_EQ(expected, lost_of(binding));
}

// A file found that changes before it is read is told by what it has become: gone or another
// file is no such file, a FIFO is not a guide or text (and is not waited on), a link out of
// the package is outside it. The file that stays is bound.
TEST(GuideBinding, TellsAFileThatChangesBetweenItsLookupAndItsRead) {
  scratch_package disk;
  disk.add("Main.guide",
           "@database \"Main\"\n@node main \"Main\"\n"
           "@{\"Gone\" link gone.guide/main}\n"  // line 3
           "@{\"Other\" link other.guide/main}\n"
           "@{\"Pipe\" link pipe.guide/main}\n"
           "@{\"Out\" link out.guide/main}\n"
           "@{\"Kept\" link kept.guide/main}\n");
  for (const char* name : {"gone", "other", "pipe", "out", "kept"}) {
    disk.add(std::string(name) + ".guide", "@database x\n@node main\ntext\n");
  }
  binding_setup setup = latin1_setup(disk.path, linked_files::bound);
  setup.before_reading_found = [&disk](const std::string& path) {
    const std::string name = std::filesystem::path(path).filename();
    const std::string there = disk.path + "/" + name;
    if (name == "gone.guide") ::unlink(there.c_str());
    if (name == "other.guide") {
      // Moved away, not removed, so that the new file cannot take its inode.
      ::rename(there.c_str(), (there + ".moved").c_str());
      disk.add(name, "@database x\n@node main\nother\n");
    }
    if (name == "pipe.guide") {
      ::unlink(there.c_str());
      ::mkfifo(there.c_str(), 0644);
    }
    if (name == "out.guide") {
      ::unlink(there.c_str());
      ::symlink("/etc/passwd", there.c_str());
    }
  };
  guide_binding binding(setup);
  ASSERT_FALSE(binding.add("Main.guide").has_value());
  ASSERT_FALSE(binding.bind().has_value());
  std::vector<std::string> names;
  for (const bound_part& part : binding.parts()) names.push_back(part.name);
  EXPECT_EQ((std::vector<std::string>{"Main.guide", "kept.guide"}), names);
  EXPECT_EQ((std::vector<std::string>{
                "0:3 \"Gone\" -> gone.guide/main: no such file",
                "0:4 \"Other\" -> other.guide/main: no such file",
                "0:5 \"Pipe\" -> pipe.guide/main: not a guide or text",
                "0:6 \"Out\" -> out.guide/main: outside the package folder (--root)"}),
            lost_of(binding));
}

/// An IFF ILBM of one pixel of one bitplane, colour 1 of a CMAP of black and white.
std::string one_pixel_ilbm() {
  const std::string chunks =
      std::string("ILBMBMHD\0\0\0\x14\0\x01\0\x01\0\0\0\0\x01\0\0\0\0\0\x01\x01\0\0\0\0", 32) +
      std::string("CMAP\0\0\0\x06\0\0\0\xFF\xFF\xFF", 14) + std::string("BODY\0\0\0\x02\x80\0", 10);
  return "FORM" + std::string(1, '\0') + std::string(1, '\0') + std::string(1, '\0') +
         static_cast<char>(chunks.size()) + chunks;
}

// With -f, every way a guide shows a picture binds it once, on a part of its own right after
// the part that first shows it, and goes to its one page: a link to its node, a link without a
// node (with a folder or without), alink, a viewer run by system or rx by any path; the kind is
// told by the bytes, not the name. A damaged picture, an empty file and a command that shows no
// picture are told; without -f, the pictures are not bound.
TEST(GuideBinding, BindsThePicturesItsGuidesShow) {
  scratch_package disk;
  disk.add("Main.guide",
           "@database \"Main\"\n@node main \"Main\"\n"
           "@{\"A\" link pics/a.iff/main}\n"  // line 3
           "@{\"A again\" link pics/a.iff}\n"
           "@{\"B\" link b.png}\n"
           "@{\"C\" alink pics/c.gif/main}\n"
           "@{\"D\" system \"run >NIL: SYS:Utilities/MultiView pics/d\"}\n"
           "@{\"E\" rx \"multiview pics/E.JPG\"}\n"
           "@{\"Next\" link next.guide/main}\n"
           "@{\"Bad\" link pics/bad.iff/main}\n"  // line 10
           "@{\"Zero\" link pics/zero.iff}\n"
           "@{\"Play\" system \"play beep.8svx\"}\n"
           "@{\"Nothing\" link pics/none.iff}\n"
           "@{\"Out\" link pics/out.iff}\n");
  disk.add("next.guide",
           "@database \"N\"\n@node main \"N\"\n@{\"A\" link /pics/a.iff}\n"
           "@{\"F\" system \"multiview pics/f.iff\"}\n"
           "@{\"Read\" system \"multiview readme.txt\"}\n"  // a viewer shows texts and guides
           "@{\"Home\" system \"multiview Main.guide\"}\n");
  disk.add("readme.txt", "Read me.\n");
  for (const char* name :
       {"pics/a.iff", "b.png", "pics/c.gif", "pics/d", "pics/e.jpg", "pics/f.iff"}) {
    disk.add(name, one_pixel_ilbm());
  }
  disk.add("pics/bad.iff", one_pixel_ilbm().substr(0, 63));
  disk.add("pics/zero.iff", "");
  disk.folder.add("secret.iff", one_pixel_ilbm());
  ::symlink((disk.top + "/secret.iff").c_str(), (disk.path + "/pics/out.iff").c_str());
  guide_binding binding(latin1_setup(disk.path, linked_files::bound));
  ASSERT_FALSE(binding.add("Main.guide").has_value());
  ASSERT_FALSE(binding.bind().has_value());
  std::vector<std::string> names;
  for (const bound_part& part : binding.parts()) names.push_back(part.name);
  EXPECT_EQ((std::vector<std::string>{"Main.guide",
                                      "pics/a.iff",
                                      "b.png",
                                      "pics/c.gif",
                                      "pics/d",
                                      "pics/e.jpg",
                                      "next.guide",
                                      "pics/f.iff",
                                      "readme.txt"}),
            names);
  for (const std::size_t picture : {1, 2, 3, 4, 5}) {
    EXPECT_EQ(part_kind::picture, binding.parts()[picture].kind) << picture;
    EXPECT_EQ(std::optional<std::size_t>{0}, binding.parts()[picture].shown_by) << picture;
  }
  EXPECT_EQ(std::optional<std::size_t>{6}, binding.parts()[7].shown_by);
  EXPECT_EQ((std::vector<std::string>{"pics/a.iff/main -> 1:1",
                                      "pics/a.iff -> 1:1",
                                      "b.png -> 2:1",
                                      "pics/c.gif/main -> 3:1",
                                      "run >NIL: SYS:Utilities/MultiView pics/d -> 4:1",
                                      "multiview pics/E.JPG -> 5:1",
                                      "next.guide/main -> 6:1",
                                      "pics/bad.iff/main: lost",
                                      "pics/zero.iff: lost",
                                      "play beep.8svx: lost",
                                      "pics/none.iff: lost",
                                      "pics/out.iff: lost"}),
            destinations(binding, 0));
  EXPECT_EQ((std::vector<std::string>{"/pics/a.iff -> 1:1",
                                      "multiview pics/f.iff -> 7:1",
                                      "multiview readme.txt -> 8:1",
                                      "multiview Main.guide -> 0:1"}),  // its first node
            destinations(binding, 6));
  // A picture's part has no title pages, whatever the guides have.
  const std::vector<printed_guide> printed = binding.printed_parts(title_pages::drawn);
  EXPECT_EQ(title_pages::drawn, printed[0].titles);
  EXPECT_EQ(title_pages::left_out, printed[1].titles);
  EXPECT_TRUE(static_cast<bool>(printed[1].picture));
  EXPECT_FALSE(static_cast<bool>(printed[0].picture));
  EXPECT_EQ(std::optional<std::size_t>{0}, printed[1].outline_parent);
  EXPECT_EQ((std::vector<std::string>{
                "0:10 \"Bad\" -> pics/bad.iff/main: not a picture it can read: its BODY ends at "
                "row 0 of 1",
                "0:11 \"Zero\" -> pics/zero.iff: an empty file",
                "0:12 \"Play\" -> play beep.8svx: runs a command: not printed",
                "0:13 \"Nothing\" -> pics/none.iff: not a guide or text",
                "0:14 \"Out\" -> pics/out.iff: outside the package folder (--root)"}),
            lost_of(binding));
  // The picture's pixels, decoded again from its file for drawing.
  const picture_result drawn = binding.picture_of(1);
  ASSERT_TRUE(drawn.picture) << drawn.problem;
  EXPECT_EQ((std::vector<std::uint8_t>{255, 255, 255}), drawn.picture->rgb);
  // Its header: its file name.
  EXPECT_NE(std::string::npos, binding.parts()[1].document.find("a.iff"));

  guide_binding left_out(latin1_setup(disk.path, linked_files::left_out));
  ASSERT_FALSE(left_out.add("Main.guide").has_value());
  ASSERT_FALSE(left_out.bind().has_value());
  EXPECT_EQ(1u, left_out.parts().size());
  EXPECT_EQ("0:3 \"A\" -> pics/a.iff/main: not bound (-f binds it)", lost_of(left_out).front());
}

// A picture given is bound as one, from a file or standard input; a damaged one ends the run.
TEST(GuideBinding, TakesAPictureGiven) {
  scratch_package disk;
  disk.add("a.iff", one_pixel_ilbm());
  disk.add("bad.iff", one_pixel_ilbm().substr(0, 63));
  guide_binding binding(latin1_setup(disk.path));
  ASSERT_FALSE(binding.add("a.iff").has_value());
  binding.add_bytes("held.iff", one_pixel_ilbm());
  ASSERT_FALSE(binding.bind().has_value());
  ASSERT_EQ(2u, binding.parts().size());
  for (std::size_t part = 0; part < 2; ++part) {
    EXPECT_EQ(part_kind::picture, binding.parts()[part].kind);
    EXPECT_TRUE(binding.picture_of(part).picture.has_value()) << part;
  }
  // A picture file of the most bytes read is drawn (bytes after its FORM are not its own); one
  // byte more is too large. The files are sparse, the test cheap on disk.
  for (const std::size_t size : {most_picture_bytes, most_picture_bytes + 1}) {
    disk.add("large.iff", one_pixel_ilbm());
    ASSERT_EQ(0, ::truncate((disk.path + "/large.iff").c_str(), static_cast<off_t>(size)));
    guide_binding large(latin1_setup(disk.path));
    ASSERT_FALSE(large.add("large.iff").has_value());
    const std::optional<binding_failure> refused = large.bind();
    if (size == most_picture_bytes) {
      EXPECT_FALSE(refused.has_value()) << refused->message;
    } else {
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(
          "large.iff is not a picture it can read: the file is larger than 128 MiB: "
          "nothing to print",
          refused->message);
    }
  }
  guide_binding damaged(latin1_setup(disk.path));
  ASSERT_FALSE(damaged.add("bad.iff").has_value());
  const std::optional<binding_failure> failure = damaged.bind();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(exit_no_node, failure->status);
  EXPECT_EQ("bad.iff is not a picture it can read: its BODY ends at row 0 of 1: nothing to print",
            failure->message);
}

// An archive given is the package: with -f its members are bound as the folder's files would
// be, names in any case, a volume's path from the archive's root, a Latin-1 name found from a
// Latin-1 guide, a picture on its sheet; nothing climbs out of it. Without a member named, the
// guide no other links to starts; 'disk.lha:member' names the one to start from.
TEST(GuideBinding, BindsTheGuidesOfAnArchive) {
  scratch_package disk;
  disk.add("outside.guide", "@database out\n@node main\n");
  disk.add("disk.lha",
           test_support::lha_archive(
               {{"Disk\\news\\Today.guide",
                 "@database \"T\"\n@node main \"T\"\n@{\"Back\" link Disk:Main.guide/main}\n"},
                {"Disk/Main.guide",
                 "@database \"M\"\n@node main \"M\"\n"
                 "@{\"News\" link NEWS/today.guide/main}\n"  // line 3
                 "@{\"Pic\" system \"multiview pics/a.iff\"}\n"
                 "@{\"Caf\xE9\" link caf\xE9.txt/main}\n"
                 "@{\"Out\" link ///outside.guide/main}\n"},
                {"Disk/pics/a.iff", one_pixel_ilbm()},
                {"Disk/caf\xE9.txt", "Caf\xE9 au lait.\n"}}));
  guide_binding binding(latin1_setup(disk.path, linked_files::bound));
  ASSERT_FALSE(binding.add("disk.lha").has_value());
  ASSERT_FALSE(binding.bind().has_value());
  std::vector<std::string> names;
  for (const bound_part& part : binding.parts()) names.push_back(part.name);
  EXPECT_EQ((std::vector<std::string>{"disk.lha/Disk/Main.guide",
                                      "disk.lha/Disk/pics/a.iff",
                                      "disk.lha/Disk/news/Today.guide",
                                      "disk.lha/Disk/caf\xC3\xA9.txt"}),
            names);
  EXPECT_EQ((std::vector<std::string>{"NEWS/today.guide/main -> 2:1",
                                      "multiview pics/a.iff -> 1:1",
                                      "caf\xE9.txt/main -> 3:1",
                                      "///outside.guide/main: lost"}),
            destinations(binding, 0));
  EXPECT_EQ((std::vector<std::string>{"Disk:Main.guide/main -> 0:1"}), destinations(binding, 2));
  EXPECT_EQ((std::vector<std::string>{
                "0:6 \"Out\" -> ///outside.guide/main: outside the package folder (--root)"}),
            lost_of(binding));
  EXPECT_TRUE(binding.picture_of(1).picture.has_value());

  guide_binding from_member(latin1_setup(disk.path, linked_files::left_out));
  ASSERT_FALSE(from_member.add("disk.lha:disk/NEWS/today.guide").has_value());
  ASSERT_FALSE(from_member.bind().has_value());
  ASSERT_EQ(1u, from_member.parts().size());
  EXPECT_EQ("disk.lha/Disk/news/Today.guide", from_member.parts()[0].name);
}

// An archive that cannot be bound ends the run with one line: LZX, a damaged one, one without
// a guide, a member it does not hold, an archive with other files, the output itself.
TEST(GuideBinding, RefusesAnArchiveItCannotBind) {
  scratch_package disk;
  const std::string good = test_support::lha_archive({{"Main.guide", "@database x\n@node main\n"}});
  disk.add("good.lha", good);
  disk.add("disk.lzx", std::string("LZX\0\0\0\0\0", 8));
  std::string damaged = good;
  damaged[damaged.find("@node")] = '#';  // its CRC fails
  disk.add("damaged.lha", damaged);
  disk.add("texts.lha", test_support::lha_archive({{"a.txt", "text\n"}}));
  disk.add("Main.guide", "@database x\n@node main\n");
  struct test_case {
    std::vector<std::string> given;
    std::string output;
    int status;
    std::string message;
  };
  const test_case cases[] = {
      {{"disk.lzx"},
       "-",
       exit_unreadable,
       "disk.lzx: LZX archives are not supported: unpack it first"},
      {{"damaged.lha"}, "-", exit_unreadable, "damaged.lha: a damaged archive ("},
      {{"texts.lha"}, "-", exit_no_node, "texts.lha holds no guide: nothing to print"},
      {{"good.lha:Other.guide"},
       "-",
       exit_unreadable,
       "good.lha:Other.guide: no such file in the archive"},
      {{"Main.guide", "good.lha"},
       "-",
       exit_usage,
       "good.lha: an archive is bound alone: nothing written"},
      {{"good.lha"}, disk.path + "/good.lha", exit_usage, "is the archive good.lha itself"},
  };
  for (const test_case& c : cases) {
    guide_binding binding(latin1_setup(disk.path, linked_files::bound, c.output));
    std::optional<binding_failure> failure;
    for (const std::string& name : c.given) {
      if (!failure) failure = binding.add(name);
    }
    if (!failure) failure = binding.bind();
    ASSERT_TRUE(failure.has_value()) << c.given.back();
    EXPECT_EQ(c.status, failure->status) << c.given.back();
    EXPECT_NE(std::string::npos, failure->message.find(c.message)) << failure->message;
  }
}

// A link's line in a smartwrap paragraph is the line of the guide it stands on, however long
// the lines before it in the paragraph.
TEST(GuideBinding, NamesTheLineOfALinkInAJoinedParagraph) {
  const guide_binding binding = bound({{"wrap.guide",
                                        "@smartwrap\n@node main \"M\"\n" + std::string(60, 'a') +
                                            "\n@{\"x\" link gone.guide/main}\nb\nc\nd\n"}});
  EXPECT_EQ(std::vector<std::string>{"0:4 \"x\" -> gone.guide/main: no such file"},
            lost_of(binding));
}

// Names beyond ASCII: a link in a UTF-8 guide finds the file of its UTF-8 name, and one in a
// Latin-1 guide finds it by its letters spelled in UTF-8; a text's header shows its name's
// letters in the text's own set.
TEST(GuideBinding, FindsNamesBeyondAsciiAsTheDiskSpellsThem) {
  scratch_package disk;
  disk.add("Main.guide",
           "@database \"Main\"\n@node main \"Main\"\n@{\"x\" link caf\xC3\xA9.guide/main} "
           "@{\"r\" link ru\xD0\xB6.txt/main}\n");
  disk.add("latin.guide",
           "@database \"L\"\n@node main \"L\"\n@{\"y\" link r\xE9sum\xE9.guide/main}\n"
           "@{\"p\" link pip\xE9.txt/main}\n");
  ::mkfifo((disk.path + "/pip\xC3\xA9.txt").c_str(), 0644);  // found by its UTF-8 name
  disk.add("caf\xC3\xA9.guide", "@database \"C\"\n@node main \"Caf\xC3\xA9\"\nhello\n");
  disk.add("r\xC3\xA9sum\xC3\xA9.guide", "@database \"R\"\n@node main \"R\"\nhi\n");
  disk.add("ru\xD0\xB6.txt", "\xD0\xB6 text\n");
  binding_setup setup = latin1_setup(disk.path, linked_files::bound);
  setup.encoding = guide_encoding::automatic;
  guide_binding binding(setup);
  ASSERT_FALSE(binding.add("Main.guide").has_value());
  ASSERT_FALSE(binding.add("latin.guide").has_value());
  ASSERT_FALSE(binding.bind().has_value());
  std::vector<std::string> names;
  for (const bound_part& part : binding.parts()) names.push_back(part.name);
  EXPECT_EQ((std::vector<std::string>{"Main.guide",
                                      "latin.guide",
                                      "caf\xC3\xA9.guide",
                                      "ru\xD0\xB6.txt",
                                      "r\xC3\xA9sum\xC3\xA9.guide"}),
            names);
  EXPECT_EQ((std::vector<std::string>{"1:4 \"p\" -> pip\xC3\xA9.txt/main: not a guide or text"}),
            lost_of(binding));
  // The text, read as UTF-8 into Windows-1251: its header and spaced title in that set's
  // bytes, 0xE6 for the letter zhe.
  const bound_part& text = binding.parts()[3];
  ASSERT_EQ(part_kind::text, text.kind);
  EXPECT_NE(std::string::npos, text.document.find("ru\xE6.txt")) << text.document.substr(0, 200);
}

// Files given on the command line: a text is printed as one, a file twice by two names once;
// a guide without a node, a file that is neither, a missing one and the output itself (given,
// or found by -f) end the run with their status and one line.
TEST(GuideBinding, TakesTheFilesGivenOrSaysWhyNot) {
  scratch_package disk;
  disk.add("Main.guide", "@database x\n@node main\n");
  disk.add("notes.txt", "@{b} is no command here\n");
  disk.add("stub.guide", "@database x\n");
  disk.add("pic.iff", std::string("FORM\0\0\0", 7));
  ::symlink("Main.guide", (disk.path + "/again.guide").c_str());
  guide_binding binding(latin1_setup(disk.path));
  for (const char* name : {"Main.guide", "notes.txt", "again.guide"}) {
    EXPECT_FALSE(binding.add(disk.path + "/" + name).has_value()) << name;
  }
  ASSERT_FALSE(binding.bind().has_value());
  ASSERT_EQ(2u, binding.parts().size()) << "Main.guide once";
  EXPECT_EQ(part_kind::text, binding.parts()[1].kind);
  EXPECT_NE(std::string::npos, binding.parts()[1].document.find("@{b} is no command here"));
  const struct {
    std::string name;
    int status;
    std::string message;
  } refused[] = {
      {"stub.guide", 1, "/stub.guide has no @node line: nothing to print"},
      {"pic.iff", 1, "/pic.iff is neither a guide nor text: nothing to print"},
      {"missing.guide", 3, "/missing.guide: No such file or directory"},
  };
  for (const auto& c : refused) {
    guide_binding one(latin1_setup(disk.path));
    auto failure = one.add(disk.path + "/" + c.name);
    if (!failure) failure = one.bind();
    ASSERT_TRUE(failure.has_value()) << c.name;
    EXPECT_EQ(c.status, failure->status) << c.name;
    EXPECT_TRUE(failure->message.ends_with(c.message)) << failure->message;
  }
  guide_binding itself(latin1_setup(disk.path, linked_files::left_out, disk.path + "/again.guide"));
  const auto failure = itself.add(disk.path + "/Main.guide");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(2, failure->status);
  EXPECT_TRUE(failure->message.ends_with("Main.guide itself: nothing written")) << failure->message;
  // The output may also be a guide that -f finds: writing it would lose what was bound.
  disk.add("first.guide", "@database x\n@node main\n@{\"on\" link Main.guide/main}\n");
  guide_binding found(latin1_setup(disk.path, linked_files::bound, disk.path + "/Main.guide"));
  ASSERT_FALSE(found.add(disk.path + "/first.guide").has_value());
  const auto followed = found.bind();
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(2, followed->status);
  EXPECT_EQ(disk.path + "/Main.guide is the guide Main.guide itself: nothing written",
            followed->message);
}

// Each part's page labels and outline entry from its file name, read as UTF-8 where it is
// valid and as Latin-1 otherwise, control codes as spaces, a guide's ".GUIDE" in any case left
// out; the fonts each part's letters need.
TEST(GuideBinding, NamesEachPartAndChoosesItsFonts) {
  std::string error;
  binding_setup setup = latin1_setup("/disk");
  setup.encoding = guide_encoding::automatic;
  guide_binding binding(setup);
  binding.add_bytes("caf\xe9.guide", "@database \"\"\n@node a\nx\n");
  binding.add_bytes("caf\xc3\xa9.GUIDE", "@database \"Named\"\n@node a\nx\n");
  binding.add_bytes("a\x1b[1m.guide", "@database x\n@node a\n\xd0\x96\n");  // Cyrillic, UTF-8
  binding.add_bytes("README", "plain text\n");
  binding.add_bytes(".guide", "@database x\n@node a\n\xd0\x96\xd0\x96\n");  // no name to cut from
  ASSERT_FALSE(binding.bind().has_value());
  EXPECT_EQ(3u, binding.letters_beyond_windows_1252()) << "of every part";
  const std::vector<printed_guide> parts = binding.printed_parts(title_pages::drawn);
  ASSERT_EQ(5u, parts.size());
  const struct {
    std::string prefix, outline;
    typeface face;
    title_pages titles;
  } expected[] = {
      {"caf\xc3\xa9 ", "caf\xc3\xa9.guide", typeface::courier, title_pages::drawn},
      {"caf\xc3\xa9 ", "Named", typeface::courier, title_pages::drawn},
      {"a [1m ", "x", typeface::dejavu, title_pages::drawn},
      {"README ", "README", typeface::courier, title_pages::left_out},
      {".guide ", "x", typeface::dejavu, title_pages::drawn},
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(expected[i].prefix, parts[i].label_prefix) << i;
    EXPECT_EQ(expected[i].outline, parts[i].outline_title) << i;
    EXPECT_EQ(expected[i].face, parts[i].face) << i;
    EXPECT_EQ(expected[i].titles, parts[i].titles) << i;
  }
  const guide_binding alone = bound({{"one.guide", "@database x\n@node a\n"}});
  EXPECT_EQ("", alone.printed_parts(title_pages::left_out).front().label_prefix);
  EXPECT_EQ(title_pages::left_out, alone.printed_parts(title_pages::left_out).front().titles);
}

// A refused macro gives one line per guide: the file, the line of the first use refused and
// its name, control codes as "?"; a guide whose macros expand gives none.
TEST(GuideBinding, NamesTheFirstMacroRefusedInEachGuide) {
  const std::string bomb = "@macro s\x1b \"@{s\x1b}\"\n";
  const guide_binding binding = bound({
      {"fine.guide", "@macro m \"text\"\n@node main \"M\"\n@{m}\n@endnode\n"},
      {"bomb.guide",
       "@database x\n" + bomb + "@node main \"M\"\nfirst\n@{s\x1b} @{s\x1b}\n@{s\x1b}\n@endnode\n"},
  });
  EXPECT_EQ(
      (std::vector<std::string>{"bomb.guide:5: macro \"s?\" expands too far: printed unexpanded"}),
      binding.macro_notes());
}

// The closing line counts the links by why they lead nowhere, singular and plural, in a fixed
// order; a line for each names its place, label, target and reason, control codes as "?".
TEST(LostSummary, CountsTheLinksByWhy) {
  const auto links = [](std::vector<lost_reason> reasons) {
    std::vector<lost_link> made;
    for (const lost_reason reason : reasons) made.push_back({0, 1, "", "", reason, "", "", ""});
    return made;
  };
  using enum lost_reason;
  EXPECT_EQ("", lost_summary({}, lost_report::counted));
  EXPECT_EQ("1 link leads nowhere: 1 to a file not found (-v lists them)",
            lost_summary(links({no_such_file}), lost_report::counted));
  EXPECT_EQ(
      "26 links lead nowhere: 21 to files not found, 3 to files that are neither guides "
      "nor text, 2 to nodes that do not exist",
      lost_summary(links({no_such_node,      no_such_node, not_guide_or_text, not_guide_or_text,
                          not_guide_or_text, no_such_file, no_such_file,      no_such_file,
                          no_such_file,      no_such_file, no_such_file,      no_such_file,
                          no_such_file,      no_such_file, no_such_file,      no_such_file,
                          no_such_file,      no_such_file, no_such_file,      no_such_file,
                          no_such_file,      no_such_file, no_such_file,      no_such_file,
                          no_such_file,      no_such_file}),
                   lost_report::listed));
  EXPECT_EQ(
      "3 links lead nowhere: 1 to a file that is neither a guide nor text, 1 to a file not "
      "bound (-f binds it), 1 to a file outside the package folder (--root) (-v lists them)",
      lost_summary(links({outside_package, not_bound, not_guide_or_text}), lost_report::counted));
  bound_part holder;
  holder.name = "disk/\x1b]0;x\a.guide";  // a terminal's title escape
  EXPECT_EQ("disk/?]0;x?.guide:12: \"la?bel\" -> a?b/main: no such file",
            lost_line({0,
                       12,
                       "la\x7f"
                       "bel",
                       "a\x1b"
                       "b/main",
                       no_such_file,
                       "",
                       "",
                       ""},
                      holder));
  EXPECT_EQ(
      "disk/?]0;x?.guide:3: \"Go\" -> other.guide/x?: no node x? in o?.guide",
      lost_line({0, 3, "Go", "other.guide/x\x1b", no_such_node, "x\x1b", "o\a.guide", ""}, holder));
  // The reasons of pictures, commands and empty files, with what is wrong with a picture.
  EXPECT_EQ(
      "4 links lead nowhere: 2 to pictures it cannot read, 1 to a command it does not run, 1 to "
      "an empty file (-v lists them)",
      lost_summary(links({runs_command, not_picture, empty_file, not_picture}),
                   lost_report::counted));
  EXPECT_EQ(
      "disk/?]0;x?.guide:4: \"Pic\" -> p.iff: not a picture it can read: its BODY ends at "
      "row 3 of 9",
      lost_line({0, 4, "Pic", "p.iff", not_picture, "", "p.iff", "its BODY ends at row 3 of 9"},
                holder));
  EXPECT_EQ("disk/?]0;x?.guide:5: \"Play\" -> play a.8svx: runs a command: not printed",
            lost_line({0, 5, "Play", "play a.8svx", runs_command, "", "", ""}, holder));
  EXPECT_EQ("disk/?]0;x?.guide:6: \"Note\" -> n.txt/main: an empty file",
            lost_line({0, 6, "Note", "n.txt/main", empty_file, "", "", ""}, holder));
}

}  // namespace
}  // namespace guideprint::pdf
