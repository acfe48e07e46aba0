#pragma once

// What the conversion tells of the guide besides its pages: its name and author, where each
// node and each page starts, and where each link label lands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guide/conversion_observer.h"

namespace guideprint::pdf {

/// Text read from the guide, and where it stands in the guide's text.
struct guide_string {
  std::string bytes;
  std::uint64_t offset = 0;
};

struct node_entry {
  guide_string name;
  guide_string title;
  std::uint64_t page = 0;
};

/// What a link does: go to a node (its target is the node, split_target), or run a command
/// line (its target is that line, which may name a picture to show).
enum class link_way { node, command };

/// A link label in the document, bytes [begin, end), and the node it names or the command it
/// runs; for a label the reading layout folds, one entry a row, the first marked so.
struct link_entry {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string target;
  label_part part = label_part::first;
  guide_string label{};  // as the guide writes it, and where
  link_way way = link_way::node;
};

/// Bytes [begin, end) of the document that show a style their bytes do not say.
struct style_entry {
  bool operator==(const style_entry&) const = default;

  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  text_style style;
};

/// Where a button's label (or the part of it on one row) stands in the document.
struct button_entry {
  bool operator==(const button_entry&) const = default;

  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

/// A link of a part of the PDF and where it goes: the bytes [begin, end) of the part's
/// document, and page `page` of part `part`.
struct part_link {
  bool operator==(const part_link&) const = default;

  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::size_t part = 0;
  std::uint64_t page = 0;
};

/// Collects what a conversion reports.
class guide_structure final : public conversion_observer {
 public:
  void front_matter(line_command command, guide_text name) override;
  void node_started(guide_text name, guide_text title, std::uint64_t page) override;
  void link_placed(const placed_link& link) override;
  void page_started(std::uint64_t number, std::uint64_t offset) override;
  void style_placed(std::uint64_t begin, std::uint64_t end, const text_style& style) override;
  void macro_refused(guide_text name) override;

  /// The first database name and the first author, as the title page prints them; empty when
  /// the guide names none.
  guide_string database;
  guide_string author;
  bool has_database = false;
  bool has_author = false;
  std::vector<node_entry> nodes;
  /// Links with a label and a target, in this guide or another (split_target), or a command
  /// line they run.
  std::vector<link_entry> links;
  /// page_offsets[n - 1]: where page n starts in the document.
  std::vector<std::uint64_t> page_offsets;
  /// The styles the viewer's reading gives, in document order.
  std::vector<style_entry> styles;
  /// Every label of a command, blank ones and those that go nowhere included.
  std::vector<button_entry> buttons;
  /// The first macro whose expansion was refused, and where its line starts.
  std::optional<guide_string> refused_macro;
};

}  // namespace guideprint::pdf
