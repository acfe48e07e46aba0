/*
 * Collects a conversion's reports into plain lists, copying the text each one carries, and drops
 * repeats and links without a label or target.
 */
#include "pdf/guide_structure.h"

namespace guideprint::pdf {

namespace {

guide_string kept(guide_text text) {
  return {std::string(text.bytes), text.offset};
}

}  // namespace

void guide_structure::front_matter(line_command command, guide_text name) {
  // The flag, not the text, tells that a name was seen, so an empty first one still shuts out
  // later ones.
  if (command == line_command::database && !has_database) {
    database = kept(name);
    has_database = true;
  } else if (command == line_command::author && !has_author) {
    author = kept(name);
    has_author = true;
  }
}

void guide_structure::node_started(guide_text name, guide_text title, std::uint64_t page) {
  nodes.push_back({kept(name), kept(title), page});
}

void guide_structure::link_placed(const placed_link& link) {
  if (link.begin == link.end || link.target.empty()) return;
  links.push_back({link.begin, link.end, std::string(link.target), link.part, kept(link.label)});
}

void guide_structure::page_started(std::uint64_t number, std::uint64_t offset) {
  // Pages count from 1: with two offsets stored only page 3 is taken, and a second report of page
  // 2 changes nothing.
  if (number == page_offsets.size() + 1) page_offsets.push_back(offset);
}

}  // namespace guideprint::pdf
