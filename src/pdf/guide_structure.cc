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
  if (link.begin == link.end) return;
  if (link.kind == label_kind::button) buttons.push_back({link.begin, link.end});
  if (!link.target.empty()) {
    links.push_back({link.begin, link.end, std::string(link.target), link.part, kept(link.label)});
  } else if (!link.runs.empty()) {
    links.push_back({link.begin,
                     link.end,
                     std::string(link.runs),
                     link.part,
                     kept(link.label),
                     link_way::command});
  }
}

void guide_structure::style_placed(std::uint64_t begin,
                                   std::uint64_t end,
                                   const text_style& style) {
  if (!styles.empty() && styles.back().end == begin && styles.back().style == style) {
    styles.back().end = end;
    return;
  }
  styles.push_back({begin, end, style});
}

void guide_structure::macro_refused(guide_text name) {
  if (!refused_macro) refused_macro = kept(name);
}

void guide_structure::page_started(std::uint64_t number, std::uint64_t offset) {
  // Pages count from 1: with two offsets stored only page 3 is taken, and a second report of page
  // 2 changes nothing.
  if (number == page_offsets.size() + 1) page_offsets.push_back(offset);
}

}  // namespace guideprint::pdf
