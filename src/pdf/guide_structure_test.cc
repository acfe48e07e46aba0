#include "pdf/guide_structure.h"

#include <gtest/gtest.h>

namespace guideprint::pdf {
namespace {

// What the collector keeps: the first name and author, every node, the links that can be
// made (a label and a target, in this guide or another), each page's first offset.
TEST(GuideStructure, KeepsWhatTheDrawingNeeds) {
  guide_structure structure;
  structure.front_matter(line_command::database, {"First", 10});
  structure.front_matter(line_command::author, {"", 0});
  structure.front_matter(line_command::database, {"Second", 30});
  structure.front_matter(line_command::author, {"Later", 40});
  structure.node_started({"main", 50}, {"Main", 56}, 1);
  structure.page_started(1, 100);
  structure.page_started(2, 200);
  structure.page_started(2, 250);  // no page starts twice
  const label_part first = label_part::first;
  structure.link_placed({300, 306, "main", first, {"Go", 60}});
  structure.link_placed({310, 310, "main", first, {"", 70}});            // an empty label
  structure.link_placed({320, 323, "", first, {"ls", 80}});              // no target, runs nothing
  structure.link_placed({330, 333, "other.guide/x", first, {"x", 90}});  // another file's node
  structure.link_placed({350, 353, "Main", label_part::continued, {"Go on", 95}});
  structure.link_placed({360, 363, "", first, {"Pic", 99}, label_kind::button, "multiview a.iff"});

  EXPECT_TRUE(structure.has_database);
  EXPECT_EQ("First", structure.database.bytes);
  EXPECT_EQ(10u, structure.database.offset);
  EXPECT_TRUE(structure.has_author);
  EXPECT_EQ("", structure.author.bytes);
  ASSERT_EQ(1u, structure.nodes.size());
  EXPECT_EQ("main", structure.nodes[0].name.bytes);
  EXPECT_EQ(56u, structure.nodes[0].title.offset);
  EXPECT_EQ((std::vector<std::uint64_t>{100, 200}), structure.page_offsets);
  ASSERT_EQ(4u, structure.links.size());
  EXPECT_EQ(300u, structure.links[0].begin);
  EXPECT_EQ(306u, structure.links[0].end);
  EXPECT_EQ("main", structure.links[0].target);
  EXPECT_EQ("Go", structure.links[0].label.bytes);
  EXPECT_EQ(60u, structure.links[0].label.offset);
  EXPECT_EQ("other.guide/x", structure.links[1].target);
  EXPECT_EQ("Main", structure.links[2].target);
  EXPECT_EQ(label_part::continued, structure.links[2].part);
  EXPECT_EQ(95u, structure.links[2].label.offset);
  EXPECT_EQ(link_way::node, structure.links[2].way);
  EXPECT_EQ("multiview a.iff", structure.links[3].target);
  EXPECT_EQ(link_way::command, structure.links[3].way);
}

}  // namespace
}  // namespace guideprint::pdf
