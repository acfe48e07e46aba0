#include "pdf/pdf_document.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "guide/commands.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

namespace {

/// Where each row and column of a group of sheets stands on the paper.
struct sheet_geometry {
  double size = largest_size;  // type size, and the distance between rows
  double left = 0;             // x of column 0
  double top = 0;              // y of the top of row 0
  double advance() const { return advance_per_size * size; }
  /// The baseline of `row`: within the row's box, room above for capitals and below for
  /// descenders.
  double baseline(std::size_t row) const { return top - (static_cast<double>(row) + 0.8) * size; }
  double x(std::size_t column) const { return left + static_cast<double>(column) * advance(); }
};

/// The geometry that centres `extent` at `size` on a sheet `width` by `height`.
sheet_geometry centred(text_extent extent, double size, double width, double height) {
  const double block_width = advance_per_size * size * static_cast<double>(extent.columns);
  const double block_height = size * static_cast<double>(extent.rows);
  return {size, (width - block_width) / 2, height - (height - block_height) / 2};
}

/// The first error libharu reports; it goes on, and the drawing stops at the next check.
struct library_errors {
  HPDF_STATUS first = HPDF_OK;
};

void on_library_error(HPDF_STATUS error, HPDF_STATUS, void* data) {
  auto& errors = *static_cast<library_errors*>(data);
  if (errors.first == HPDF_OK) errors.first = error;
}

/// Sheets per node of the page tree: libharu fails on a node of more than 32,767 kids, and by
/// default hangs every sheet under one.
constexpr HPDF_UINT sheets_per_page_node = 1000;

/// The drawing of one PDF.
class pdf_drawing {
 public:
  pdf_drawing(std::string_view document, const guide_structure& structure)
      : document_(document), structure_(structure), sheets_(split_sheets(document)) {}

  pdf_result write(paper_size paper, const std::string& creator, byte_sink& sink);

 private:
  void find_page_sheets();
  void set_geometry(paper_size paper);
  void draw_sheets();
  void draw_sheet(std::size_t index);
  void draw_row(HPDF_Page page, const sheet_geometry& where);
  void add_page_labels();
  void add_outline();
  void add_links();
  void add_information(const std::string& creator);
  HPDF_Destination destination_of_page(std::uint64_t page);
  pdf_result save(byte_sink& sink);
  bool failed() const { return errors_.first != HPDF_OK; }

  std::string_view document_;
  const guide_structure& structure_;
  std::vector<sheet_span> sheets_;
  std::vector<std::uint64_t> sheet_pages_;  // the page each sheet opens, or 0
  std::vector<std::size_t> page_sheets_;    // the sheet of page n at n - 1
  std::size_t first_page_sheet_ = 0;        // the sheet of page 1: those before are the title's
  double width_ = 0, height_ = 0;           // of every sheet, as it lies
  sheet_geometry title_geometry_, node_geometry_;
  library_errors errors_;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf_{nullptr, HPDF_Free};
  HPDF_Font regular_ = nullptr, bold_ = nullptr;
  HPDF_Font page_font_ = nullptr;  // the font the current sheet's text is set in
  std::vector<HPDF_Page> pages_;
  std::vector<HPDF_Destination> destinations_;  // of page n at n - 1, made when first needed
  row_cells row_;
  std::string text_;
};

void pdf_drawing::find_page_sheets() {
  sheet_pages_.assign(sheets_.size(), 0);
  const auto& offsets = structure_.page_offsets;
  std::size_t page = 0;
  for (std::size_t sheet = 1; sheet < sheets_.size() && page < offsets.size(); ++sheet) {
    if (sheets_[sheet].begin == offsets[page] + 1) {
      sheet_pages_[sheet] = ++page;
      page_sheets_.push_back(sheet);
    }
  }
  const auto first = std::find(sheet_pages_.begin(), sheet_pages_.end(), 1);
  first_page_sheet_ = static_cast<std::size_t>(first - sheet_pages_.begin());
}

void pdf_drawing::set_geometry(paper_size paper) {
  const text_extent nodes = measure_sheets(document_, sheets_, first_page_sheet_, sheets_.size());
  const page_setting setting = choose_setting(nodes, paper);
  width_ = setting.landscape ? paper.height : paper.width;
  height_ = setting.landscape ? paper.width : paper.height;
  node_geometry_ = centred(nodes, setting.size, width_, height_);
  // The title page gets a smaller size of its own when it does not fit at the nodes' size.
  // Its block is as large as the nodes' at least, so that its centred lines stand where the
  // node pages' columns are.
  const text_extent title = measure_sheets(document_, sheets_, 0, first_page_sheet_);
  const double title_size = std::min(setting.size, fitting_size(title, width_, height_));
  title_geometry_ =
      centred({std::max(title.columns, nodes.columns), std::max(title.rows, nodes.rows)},
              title_size,
              width_,
              height_);
}

void pdf_drawing::draw_row(HPDF_Page page, const sheet_geometry& where) {
  // The text from the start of the next line, in runs of one font, each shown where the one
  // before it ended (Courier's cells are all alike), spaces kept so that it can be searched.
  const std::vector<cell>& cells = row_.cells;
  const std::size_t end = inked_width(row_);
  if (end == 0) {
    HPDF_Page_MoveToNextLine(page);
    return;
  }
  for (std::size_t start = 0; start < end;) {
    std::size_t stop = start;
    text_.clear();
    while (stop < end && cells[stop].bold == cells[start].bold) text_ += cells[stop++].character;
    HPDF_Font font = cells[start].bold ? bold_ : regular_;
    if (font != page_font_) HPDF_Page_SetFontAndSize(page, page_font_ = font, where.size);
    if (start == 0) {
      HPDF_Page_ShowTextNextLine(page, text_.c_str());
    } else {
      HPDF_Page_ShowText(page, text_.c_str());
    }
    start = stop;
  }
}

void pdf_drawing::draw_sheet(std::size_t index) {
  HPDF_Page page = HPDF_AddPage(pdf_.get());
  pages_.push_back(page);
  HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width_));
  HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height_));
  const sheet_geometry& where = index < first_page_sheet_ ? title_geometry_ : node_geometry_;
  const sheet_span span = sheets_[index];
  const std::string_view text = document_.substr(span.begin, span.end - span.begin);
  // Underlines go in one path after the text: a rule under each run of underlined cells.
  struct rule {
    double x, y, width;
  };
  std::vector<rule> rules;
  std::size_t row_number = 0;
  page_font_ = nullptr;
  // Rows are lines of text one size apart: the text starts a line above the first baseline.
  HPDF_Page_BeginText(page);
  HPDF_Page_SetTextLeading(page, static_cast<HPDF_REAL>(where.size));
  HPDF_Page_MoveTextPos(page,
                        static_cast<HPDF_REAL>(where.left),
                        static_cast<HPDF_REAL>(where.baseline(0) + where.size));
  for_each_row(text, [&](std::string_view line) {
    lay_out_row(line, row_);
    draw_row(page, where);
    const std::vector<cell>& cells = row_.cells;
    for (std::size_t start = 0; start < cells.size(); ++start) {
      if (!cells[start].underlined) continue;
      std::size_t stop = start;
      while (stop < cells.size() && cells[stop].underlined) ++stop;
      rules.push_back({where.x(start),
                       where.baseline(row_number) - 0.12 * where.size,
                       where.x(stop) - where.x(start)});
      start = stop;
    }
    ++row_number;
  });
  HPDF_Page_EndText(page);
  if (!rules.empty()) {
    for (const rule& r : rules) {
      HPDF_Page_Rectangle(page,
                          static_cast<HPDF_REAL>(r.x),
                          static_cast<HPDF_REAL>(r.y),
                          static_cast<HPDF_REAL>(r.width),
                          static_cast<HPDF_REAL>(0.05 * where.size));
    }
    HPDF_Page_Fill(page);
  }
}

void pdf_drawing::draw_sheets() {
  pages_.reserve(sheets_.size());
  for (std::size_t index = 0; index < sheets_.size() && !failed(); ++index) draw_sheet(index);
}

void pdf_drawing::add_page_labels() {
  // The title's sheets in small Roman numerals; every sheet that opens a page its number; a
  // sheet begun by a form feed of the guide's own text, after page n, n.1, n.2, ...
  HPDF_AddPageLabel(pdf_.get(), 0, HPDF_PAGE_NUM_STYLE_LOWER_ROMAN, 1, nullptr);
  std::uint64_t last_page = 0;
  for (std::size_t sheet = first_page_sheet_; sheet < sheets_.size(); ++sheet) {
    const std::uint64_t page = sheet_pages_[sheet];
    const std::uint64_t before = sheet_pages_[sheet - 1];
    const auto index = static_cast<HPDF_UINT>(sheet);
    if (page != 0 && (before == 0 || before + 1 != page)) {
      HPDF_AddPageLabel(
          pdf_.get(), index, HPDF_PAGE_NUM_STYLE_DECIMAL, static_cast<HPDF_UINT>(page), nullptr);
    } else if (page == 0 && before != 0) {
      const std::string prefix = std::to_string(last_page) + ".";
      HPDF_AddPageLabel(pdf_.get(), index, HPDF_PAGE_NUM_STYLE_DECIMAL, 1, prefix.c_str());
    }
    if (page != 0) last_page = page;
  }
}

HPDF_Destination pdf_drawing::destination_of_page(std::uint64_t page) {
  if (page == 0 || page > page_sheets_.size()) return nullptr;
  destinations_.resize(page_sheets_.size(), nullptr);
  HPDF_Destination& destination = destinations_[page - 1];
  if (destination == nullptr) {
    destination = HPDF_Page_CreateDestination(pages_[page_sheets_[page - 1]]);
  }
  return destination;
}

void pdf_drawing::add_outline() {
  HPDF_Encoder utf8 = HPDF_GetEncoder(pdf_.get(), "UTF-8");
  for (const node_entry& node : structure_.nodes) {
    const std::string title = windows_1252_to_utf8(node.title.empty() ? node.name : node.title);
    HPDF_Outline entry = HPDF_CreateOutline(pdf_.get(), nullptr, title.c_str(), utf8);
    if (HPDF_Destination destination = destination_of_page(node.page)) {
      HPDF_Outline_SetDestination(entry, destination);
    }
    if (failed()) return;
  }
}

void pdf_drawing::add_links() {
  // The first node of each name, the names compared in any case.
  std::unordered_map<std::string, std::uint64_t> node_pages;
  for (const node_entry& node : structure_.nodes)
    node_pages.emplace(ascii_lowered(node.name), node.page);
  for (const link_entry& link : structure_.links) {
    const auto target = node_pages.find(ascii_lowered(link.target));
    if (target == node_pages.end()) continue;
    // The sheet and row of the label's line, then the label's columns on it.
    const auto after = std::upper_bound(
        sheets_.begin(),
        sheets_.end(),
        link.offset,
        [](std::uint64_t offset, const sheet_span& span) { return offset < span.begin; });
    if (after == sheets_.begin()) continue;
    const auto sheet = static_cast<std::size_t>(after - sheets_.begin()) - 1;
    const std::string_view before =
        document_.substr(sheets_[sheet].begin, link.offset - sheets_[sheet].begin);
    const auto row = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::string_view line = document_.substr(link.offset);
    line = line.substr(0, std::min(line.find('\r'), line.find('\n')));
    lay_out_row(line, row_);
    const std::vector<std::size_t>& columns = row_.character_columns;
    if (link.column + link.width > columns.size()) continue;
    const std::size_t last = link.column + link.width - 1;
    const std::size_t end = last + 1 < columns.size() ? columns[last + 1] : row_.cells.size();
    const sheet_geometry& where = sheet < first_page_sheet_ ? title_geometry_ : node_geometry_;
    const double top = where.top - static_cast<double>(row) * where.size;
    const HPDF_Rect box = {static_cast<HPDF_REAL>(where.x(columns[link.column])),
                           static_cast<HPDF_REAL>(top - where.size),
                           static_cast<HPDF_REAL>(where.x(end)),
                           static_cast<HPDF_REAL>(top)};
    HPDF_Destination destination = destination_of_page(target->second);
    if (destination == nullptr) continue;
    HPDF_Annotation annotation = HPDF_Page_CreateLinkAnnot(pages_[sheet], box, destination);
    HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0);
    if (failed()) return;
  }
}

void pdf_drawing::add_information(const std::string& creator) {
  HPDF_SetCurrentEncoder(pdf_.get(), "UTF-8");
  if (structure_.has_database) {
    HPDF_SetInfoAttr(
        pdf_.get(), HPDF_INFO_TITLE, windows_1252_to_utf8(structure_.database).c_str());
  }
  if (structure_.has_author) {
    HPDF_SetInfoAttr(pdf_.get(), HPDF_INFO_AUTHOR, windows_1252_to_utf8(structure_.author).c_str());
  }
  HPDF_SetInfoAttr(pdf_.get(), HPDF_INFO_CREATOR, creator.c_str());
}

pdf_result pdf_drawing::save(byte_sink& sink) {
  if (HPDF_SaveToStream(pdf_.get()) != HPDF_OK || failed()) {
    return {pdf_result::outcome::library_failed, errors_.first};
  }
  HPDF_ResetStream(pdf_.get());
  std::vector<HPDF_BYTE> block(1 << 20);
  for (;;) {
    auto size = static_cast<HPDF_UINT32>(block.size());
    const HPDF_STATUS status = HPDF_ReadFromStream(pdf_.get(), block.data(), &size);
    if (status != HPDF_OK && status != HPDF_STREAM_EOF) {
      return {pdf_result::outcome::library_failed, status};
    }
    if (size > 0) {
      if (const int error = sink.write(reinterpret_cast<const char*>(block.data()), size)) {
        return {pdf_result::outcome::write_failed, static_cast<unsigned long>(error)};
      }
    }
    if (status == HPDF_STREAM_EOF || size == 0) break;
  }
  return {};
}

pdf_result pdf_drawing::write(paper_size paper, const std::string& creator, byte_sink& sink) {
  pdf_.reset(HPDF_New(on_library_error, &errors_));
  if (!pdf_) return {pdf_result::outcome::library_failed, HPDF_FAILD_TO_ALLOC_MEM};
  HPDF_SetCompressionMode(pdf_.get(), HPDF_COMP_ALL);
  HPDF_SetPagesConfiguration(pdf_.get(), sheets_per_page_node);
  HPDF_UseUTFEncodings(pdf_.get());
  HPDF_SetPageMode(pdf_.get(), HPDF_PAGE_MODE_USE_OUTLINE);
  regular_ = HPDF_GetFont(pdf_.get(), "Courier", "WinAnsiEncoding");
  bold_ = HPDF_GetFont(pdf_.get(), "Courier-Bold", "WinAnsiEncoding");
  find_page_sheets();
  set_geometry(paper);
  draw_sheets();
  if (!failed()) add_page_labels();
  if (!failed()) add_outline();
  if (!failed()) add_links();
  if (!failed()) add_information(creator);
  if (failed()) return {pdf_result::outcome::library_failed, errors_.first};
  return save(sink);
}

}  // namespace

pdf_result write_pdf(std::string_view document,
                     const guide_structure& structure,
                     paper_size paper,
                     const std::string& creator,
                     byte_sink& sink) {
  pdf_drawing drawing(document, structure);
  return drawing.write(paper, creator, sink);
}

}  // namespace guideprint::pdf
