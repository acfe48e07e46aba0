#include "pdf/sheet_marks.h"

#include <algorithm>
#include <iterator>

namespace guideprint::pdf {

sheet_geometry placed(const page_setting& setting, double width, double height) {
  const double block_width =
      setting.advance * setting.size * static_cast<double>(setting.block.columns);
  // At 612 points wide, 79 columns of advance 0.6 at size 532 / 47.4 make a block 532 wide, so
  // left is 40.
  return {setting.size, (width - block_width) / 2, height - margin, setting.advance};
}

std::vector<sheet_group> group_sheets(std::string_view document,
                                      const std::vector<sheet_span>& sheets,
                                      const sheet_pages& pages,
                                      const std::vector<std::uint64_t>& node_pages,
                                      const sheet_setup& setup) {
  // Where each group starts: the first sheet, then each node's first page.
  std::vector<std::size_t> starts = {0};
  for (const std::uint64_t page : node_pages) {
    // Pages count from 1, so page 0 and pages that matched no sheet start no group.
    if (page == 0 || page > pages.sheet_of_page.size()) continue;
    const std::size_t sheet = pages.sheet_of_page[page - 1];
    // Strictly greater keeps the starts rising: two nodes on one sheet, or a node on sheet 0, add
    // no empty group.
    if (sheet > starts.back()) starts.push_back(sheet);
  }
  std::vector<sheet_group> groups;
  // The second test matters when there are no sheets: the start at 0 is always listed, but then
  // yields no group.
  for (std::size_t i = 0; i < starts.size() && starts[i] < sheets.size(); ++i) {
    const std::size_t last = i + 1 < starts.size() ? starts[i + 1] : sheets.size();
    const page_setting setting =
        choose_setting(measure_sheets(document, sheets, starts[i], last, *setup.set),
                       setup.paper,
                       setup.forced,
                       setup.advance);
    const paper_size paper = setup.paper;
    const double width = setting.landscape ? paper.height : paper.width;
    const double height = setting.landscape ? paper.width : paper.height;
    groups.push_back({starts[i], last, width, height, placed(setting, width, height)});
  }
  return groups;
}

box cells_box(const sheet_geometry& where, std::size_t row, column_span columns) {
  // Rows count downwards while y grows upwards: with top 700 and size 10, row 2 spans 680 down to
  // 670.
  const double top = where.top - static_cast<double>(row) * where.size;
  return {where.x(columns.first), top - where.size, where.x(columns.last), top};
}

box underline_box(const sheet_geometry& where, std::size_t row, column_span columns) {
  const double bottom = where.baseline(row) - 0.12 * where.size;
  return {where.x(columns.first), bottom, where.x(columns.last), bottom + 0.05 * where.size};
}

box picture_box(const sheet_geometry& where,
                std::size_t first_row,
                std::size_t columns,
                std::uint32_t width,
                std::uint32_t height,
                std::uint32_t aspect_x,
                std::uint32_t aspect_y) {
  const double top = where.top - static_cast<double>(first_row) * where.size;
  const double bottom = where.top - static_cast<double>(rows_per_page) * where.size;
  const double room_width = where.x(columns) - where.left;
  // In pixel heights: the picture's width as it shows, its height as it is.
  const double shown_width = static_cast<double>(width) * aspect_x / aspect_y;
  const double scale = std::min({room_width / shown_width,
                                 (top - bottom) / static_cast<double>(height),
                                 most_points_per_pixel});
  const double drawn_width = shown_width * scale;
  const double left = where.left + (room_width - drawn_width) / 2;
  return {left, top - static_cast<double>(height) * scale, left + drawn_width, top};
}

std::vector<column_span> underlined_runs(const row_cells& row) {
  std::vector<column_span> runs;
  const std::vector<cell>& cells = row.cells;
  for (std::size_t start = 0; start < cells.size(); ++start) {
    if (!cells[start].underlined) continue;
    std::size_t stop = start;
    while (stop < cells.size() && cells[stop].underlined) ++stop;
    runs.push_back({start, stop});
    // The cell at `stop` is either past the end or known not to be underlined, so the loop's own
    // increment may skip it.
    start = stop;
  }
  return runs;
}

column_span label_columns(const row_cells& row,
                          const std::vector<column_span>& columns,
                          std::size_t begin,
                          std::size_t end,
                          trailing_blanks blanks) {
  const column_span struck = columns_struck(columns, begin, end);
  if (struck.first == struck.last || blanks == trailing_blanks::kept) return struck;
  column_span inked = struck;
  while (inked.last > inked.first && inked.last <= row.cells.size()) {
    const cell& last = row.cells[inked.last - 1];
    if (last.letter != U' ' || last.underlined) break;
    --inked.last;
  }
  return inked.first == inked.last ? struck : inked;
}

std::vector<label_place> place_label(std::string_view document,
                                     const std::vector<sheet_span>& sheets,
                                     std::uint64_t begin,
                                     std::uint64_t end,
                                     trailing_blanks blanks) {
  std::vector<label_place> places;
  row_cells row;
  std::vector<column_span> byte_columns;
  for (std::uint64_t at = begin; at < end && at < document.size();) {
    // The sheet that holds `at`: the last one that begins at or before it.
    const auto after =
        std::upper_bound(sheets.begin(), sheets.end(), at, [](std::uint64_t offset, const auto& s) {
          return offset < s.begin;
        });
    if (after == sheets.begin()) break;
    const auto sheet = static_cast<std::size_t>(after - sheets.begin()) - 1;
    const sheet_span span = sheets[sheet];
    if (at >= span.end) {
      if (at > span.end) break;  // after the final form feed: on no sheet
      ++at;                      // the form feed that ends the sheet
      continue;
    }
    // The row that holds `at`, and the part of the label on it.
    const std::string_view text = document.substr(span.begin, span.end - span.begin);
    const auto offset = static_cast<std::size_t>(at - span.begin);
    const std::size_t newline = offset == 0 ? text.npos : text.rfind('\n', offset - 1);
    const std::size_t row_start = newline == text.npos ? 0 : newline + 1;
    const std::size_t row_end = std::min(text.find('\n', offset), text.size());
    // The row's CR, if any, stands after every label: it changes none of their cells.
    const std::string_view line = text.substr(row_start, row_end - row_start);
    const std::size_t piece_end =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - span.begin, row_end));
    lay_out_row(line, row, windows_1252(), byte_columns);
    const column_span columns =
        label_columns(row, byte_columns, offset - row_start, piece_end - row_start, blanks);
    if (columns.first != columns.last) {
      const auto row = static_cast<std::size_t>(
          std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(row_start), '\n'));
      places.push_back({sheet, row, columns});
    }
    at = span.begin + row_end + 1;
  }
  return places;
}

sheet_pages match_pages(const std::vector<sheet_span>& sheets,
                        const std::vector<std::uint64_t>& page_offsets) {
  sheet_pages pages;
  pages.page_of_sheet.assign(sheets.size(), 0);
  // A page's form feed ends the sheet before it; sheet 0, before every form feed, opens none.
  for (std::size_t sheet = 1, page = 0; sheet < sheets.size() && page < page_offsets.size();
       ++sheet) {
    // Both lists must ascend, as `page` moves on only at a match: an offset that begins no sheet
    // would hold up all later pages.
    if (sheets[sheet].begin == page_offsets[page] + 1) {
      pages.page_of_sheet[sheet] = ++page;
      pages.sheet_of_page.push_back(sheet);
    }
  }
  pages.first_page_sheet =
      pages.sheet_of_page.empty() ? sheets.size() : pages.sheet_of_page.front();
  return pages;
}

void leave_out_title_sheets(std::vector<sheet_span>& sheets, sheet_pages& pages) {
  const std::size_t title_sheets = pages.first_page_sheet;
  // Without a page, first_page_sheet is the number of sheets, and the erase below would empty the
  // list.
  if (pages.sheet_of_page.empty() || title_sheets == 0) return;
  const auto cut = static_cast<std::ptrdiff_t>(title_sheets);
  sheets.erase(sheets.begin(), sheets.begin() + cut);
  pages.page_of_sheet.erase(pages.page_of_sheet.begin(), pages.page_of_sheet.begin() + cut);
  // Cannot wrap: the sheets ascend and the first of them equals `title_sheets`.
  for (std::size_t& sheet : pages.sheet_of_page) sheet -= title_sheets;
  pages.first_page_sheet = 0;
}

tree_node balanced_tree(std::size_t count, std::size_t most) {
  std::vector<tree_node> level;
  // The test for an empty level gives a count of 0 its one leaf, [0, 0), so there is a root to
  // return.
  for (std::size_t first = 0; first < count || level.empty(); first += most) {
    level.push_back({first, std::min(count, first + most), {}});
  }
  // Ends only because `most` is at least 2, which makes each level shorter. Five entries, two to a
  // node, go from [0, 2), [2, 4), [4, 5) to [0, 4), [4, 5), then to [0, 5).
  while (level.size() > 1) {
    std::vector<tree_node> above;
    for (std::size_t first = 0; first < level.size(); first += most) {
      const std::size_t last = std::min(level.size(), first + most);
      tree_node node{level[first].first, level[last - 1].last, {}};
      node.kids.assign(std::make_move_iterator(level.begin() + static_cast<std::ptrdiff_t>(first)),
                       std::make_move_iterator(level.begin() + static_cast<std::ptrdiff_t>(last)));
      above.push_back(std::move(node));
    }
    level = std::move(above);
  }
  return std::move(level.front());
}

std::vector<page_label> page_labels(const sheet_pages& pages) {
  const std::vector<std::uint64_t>& page_of = pages.page_of_sheet;
  if (page_of.empty()) return {};
  std::vector<page_label> labels;
  if (pages.first_page_sheet > 0) labels.push_back({0, numbering::lower_roman, 1, ""});
  std::uint64_t last_page = 0;
  for (std::size_t sheet = pages.first_page_sheet; sheet < page_of.size(); ++sheet) {
    const std::uint64_t page = page_of[sheet];
    // The first page's sheet is treated as having nothing before it, which forces a label there
    // and avoids reading index -1 when it is sheet 0.
    const std::uint64_t before = sheet == pages.first_page_sheet ? 0 : page_of[sheet - 1];
    // For pages 1, 2, 0, 0, 3, 5 this holds at 1, at 3 (it follows a sheet of no page) and at 5 (a
    // jump), but not at 2.
    if (page != 0 && (before == 0 || before + 1 != page)) {
      labels.push_back({sheet, numbering::decimal, page, ""});
    } else if (page == 0 && before != 0) {
      // Only the first sheet after a page gets an entry; with last page 2 it reads 2.1 and the
      // next runs on to 2.2.
      labels.push_back({sheet, numbering::decimal, 1, std::to_string(last_page) + "."});
    }
    if (page != 0) last_page = page;
  }
  return labels;
}

}  // namespace guideprint::pdf
