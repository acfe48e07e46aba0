#pragma once

// What the sheets show besides their text, worked out from the document's bytes alone: which
// sheet opens which page and how each sheet is labelled, where each link label stands, the
// underline rules of a row, and where rows and columns stand on the paper.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/sheet_layout.h"

namespace guideprint::pdf {

/// Where each row and column of a group of sheets stands on the paper, in points from the
/// sheet's lower left corner.
struct sheet_geometry {
  double size = largest_size;                 // type size, and the distance between rows
  double left = 0;                            // x of column 0
  double top = 0;                             // y of the top of row 0
  double advance_per_size = courier_advance;  // the font's advance, a fraction of its size
  double advance() const { return advance_per_size * size; }
  /// The baseline of `row`: within the row's box, room above for capitals and below for
  /// descenders.
  double baseline(std::size_t row) const { return top - (static_cast<double>(row) + 0.8) * size; }
  double x(std::size_t column) const { return left + static_cast<double>(column) * advance(); }
};

/// A group of sheets set alike: the sheets [first, last), the size of their paper as it lies,
/// and where their rows and columns stand.
struct sheet_group {
  std::size_t first = 0;
  std::size_t last = 0;
  double width = 0;
  double height = 0;
  sheet_geometry where;
};

/// The geometry of `setting` on a sheet `width` by `height` points: the block's first row at the
/// top margin, the block centred across.
sheet_geometry placed(const page_setting& setting, double width, double height);

/// A rectangle on a sheet, in points from its lower left corner.
struct box {
  double left = 0, bottom = 0, right = 0, top = 0;
};

/// The box of the cells `columns` of row `row`, the row's whole height: where a link is
/// clicked.
box cells_box(const sheet_geometry& where, std::size_t row, column_span columns);

/// The rule under the cells `columns` of row `row`: a twentieth of the size thick, just below
/// the baseline.
box underline_box(const sheet_geometry& where, std::size_t row, column_span columns);

/// The most points a picture's pixel is drawn high: a small picture is enlarged no further,
/// so that its pixels do not show as blocks.
inline constexpr double most_points_per_pixel = 3;

/// Where a picture `width` by `height` pixels, each `aspect_x` wide to `aspect_y` high, is
/// drawn on a sheet: in the rows from `first_row` to the page's last and `columns` columns, as
/// large as fits without distortion and no pixel higher than most_points_per_pixel, centred
/// across, at the top.
box picture_box(const sheet_geometry& where,
                std::size_t first_row,
                std::size_t columns,
                std::uint32_t width,
                std::uint32_t height,
                std::uint32_t aspect_x,
                std::uint32_t aspect_y);

/// The runs of underlined cells of `row`, left to right.
std::vector<column_span> underlined_runs(const row_cells& row);

/// Where (part of) a link label stands: a sheet, a row of it, and the cells struck there.
struct label_place {
  bool operator==(const label_place&) const = default;

  std::size_t sheet = 0;
  std::size_t row = 0;
  column_span columns;
};

/// Whether the cells a run of bytes strikes end at its last character that is not a blank (a
/// link covers the characters its label prints, not the spaces after them), or take in every
/// cell (a box behind the characters).
enum class trailing_blanks { dropped, kept };

/// The cells the bytes [begin, end) of a row strike, `row` laid out from it and `columns` the
/// cells each of its bytes strikes (lay_out_row), less the blanks at their end as `blanks`
/// says; all of them where they are all blanks. Empty when the bytes strike none.
column_span label_columns(const row_cells& row,
                          const std::vector<column_span>& columns,
                          std::size_t begin,
                          std::size_t end,
                          trailing_blanks blanks);

/// The places of the label at bytes [begin, end) of `document`, split into `sheets`: one for
/// each row on which its bytes strike a cell (a form feed in a label carries the rest to the
/// next sheet), less the blanks at its end on that row as `blanks` says. A label that prints
/// nothing but blanks on a row keeps them there: a button drawn as a blank still has its
/// place. None when it strikes nothing, or stands outside every sheet.
std::vector<label_place> place_label(std::string_view document,
                                     const std::vector<sheet_span>& sheets,
                                     std::uint64_t begin,
                                     std::uint64_t end,
                                     trailing_blanks blanks = trailing_blanks::dropped);

/// Which sheet opens which page of the document.
struct sheet_pages {
  std::vector<std::uint64_t> page_of_sheet;  // the page a sheet opens, 0 where it opens none
  std::vector<std::size_t> sheet_of_page;    // the sheet of page n at n - 1
  /// The sheet of page 1; those before it are the title page's (all of them when no page is
  /// found).
  std::size_t first_page_sheet = 0;
};

/// Matches the pages, whose form feeds stand at `page_offsets` (page n's at n - 1), with the
/// sheets they begin.
sheet_pages match_pages(const std::vector<sheet_span>& sheets,
                        const std::vector<std::uint64_t>& page_offsets);

/// Leaves out the title page's sheets (those before page 1's), and says where the pages now
/// stand among the sheets left: page 1's sheet is the first. A document with no page keeps its
/// sheets.
void leave_out_title_sheets(std::vector<sheet_span>& sheets, sheet_pages& pages);

/// How the document's sheets are set: on which paper, which way they lie, the character set of
/// the guide's bytes, and the advance of the font they are drawn in.
struct sheet_setup {
  paper_size paper = letter_paper;
  orientation forced = orientation::automatic;
  const character_set* set = &windows_1252();
  double advance = courier_advance;
};

/// The document's sheets in groups, each set as choose_setting says for its own text: the title
/// page's sheets, then each node's, from its first page to the sheet before the next node's
/// (`node_pages`: the page each node starts on, in order). Every sheet is in one group.
std::vector<sheet_group> group_sheets(std::string_view document,
                                      const std::vector<sheet_span>& sheets,
                                      const sheet_pages& pages,
                                      const std::vector<std::uint64_t>& node_pages,
                                      const sheet_setup& setup);

/// A node of a tree that holds a list of entries, as the PDF's number trees do: the entries
/// [first, last) below it, and its kids, none for a leaf, which holds those entries itself.
struct tree_node {
  bool operator==(const tree_node&) const = default;

  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<tree_node> kids;
};

/// The tree of `count` entries whose every leaf holds at most `most` entries and every other
/// node at most `most` kids (`most` at least 2): a leaf alone when they fit in one, else full
/// leaves in order under as few levels as that allows.
tree_node balanced_tree(std::size_t count, std::size_t most);

/// How a run of sheets is numbered.
enum class numbering { lower_roman, decimal };

/// A sheet from which the labels of the sheets after it run on: `prefix` then the number,
/// counting from `first`, in `style`.
struct page_label {
  bool operator==(const page_label&) const = default;

  std::size_t sheet = 0;
  numbering style = numbering::decimal;
  std::uint64_t first = 1;
  std::string prefix;
};

/// The page labels: the title page's sheets i, ii, ... (where they are drawn); each page's
/// sheet its number; the sheets that a form feed of the guide's own text begins after page n
/// n.1, n.2, ... Only the sheets where the numbering does not run on from the sheet before are
/// listed.
std::vector<page_label> page_labels(const sheet_pages& pages);

}  // namespace guideprint::pdf
