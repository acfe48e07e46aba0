#include "pdf/pdf_document.h"

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_fontdef.h>
#include <hpdf_objects.h>
#include <hpdf_page_label.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "pdf/addresses.h"
#include "pdf/glyph_closure.h"
#include "pdf/memory_room.h"
#include "pdf/pens.h"
#include "pdf/sheet_marks.h"
#include "pdf/text_encoding.h"
#include "pdf/unicode_map.h"

namespace guideprint::pdf {

namespace {

/// Where the drawing under way takes libharu's memory from. Its allocator takes no context of
/// its own, and one PDF is drawn at a time.
library_memory drawing_memory;

/// Gives libharu the memory it asks for, or ends the run: it never sees an allocation fail.
void* HPDF_STDCALL allocate_for_library(HPDF_UINT size) {
  void* memory = drawing_memory.allocate(size);
  if (memory == nullptr) {
    drawing_memory.exhausted();
    std::abort();
  }
  return memory;
}

void HPDF_STDCALL free_for_library(void* memory) {
  std::free(memory);
}

/// The first error libharu reports; it goes on, and the drawing stops at the next check.
struct library_errors {
  HPDF_STATUS first = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void HPDF_STDCALL on_library_error(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto& errors = *static_cast<library_errors*>(data);
  if (errors.first == HPDF_OK) errors = {error, detail};
}

/// The detail libharu gives with HPDF_ZLIB_ERROR when deflate ran out of memory: zlib's
/// Z_MEM_ERROR, -4, as libharu passes it.
constexpr unsigned long zlib_out_of_memory = static_cast<unsigned long>(-4);

/// Sheets per node of the page tree: libharu fails on a node of more than 32,767 kids, and by
/// default hangs every sheet under one.
constexpr HPDF_UINT sheets_per_page_node = 1000;

/// Page labels per node of their number tree: two array elements each, below the 8,191 that
/// libharu writes in one array at most.
constexpr std::size_t labels_per_node = 4095;

HPDF_REAL real(double value) {
  return static_cast<HPDF_REAL>(value);
}

/// The address space libharu is sure to load the two embedded faces in.
constexpr std::size_t font_loading_room = std::size_t{16} << 20;

/// How far italic letters lean: the tangent of their slant, about 12 degrees.
constexpr double italic_slant = 0.21;

/// A button's frame: a thin grey line just inside its cells.
constexpr double frame_width = 0.5;
constexpr double frame_grey = 0.45;

/// Whether two cells are drawn in one run of text: the same font, slant and pens.
bool drawn_alike(const cell& a, const cell& b) {
  return a.bold == b.bold && a.italic == b.italic && a.foreground == b.foreground &&
         a.background == b.background;
}

/// Whether the document's row `line` may hold an address: every one has an "@" or a ":", and
/// those are ASCII in every set a guide is read in. Most rows have neither.
bool may_hold_address(std::string_view line) {
  return line.find('@') != line.npos || line.find(':') != line.npos;
}

/// The first of `entries` (styles or buttons, in document order) that reaches the document's
/// bytes from `offset` on.
template <typename Entry>
typename std::vector<Entry>::const_iterator first_reaching(const std::vector<Entry>& entries,
                                                           std::uint64_t offset) {
  return std::partition_point(
      entries.begin(), entries.end(), [offset](const Entry& e) { return e.end <= offset; });
}

/// Gives the cells of `row` the styles from `style` on that reach its line, the document's bytes
/// from `offset` on, whose bytes strike the cells `columns` says.
void apply_styles(row_cells& row,
                  const std::vector<column_span>& columns,
                  std::uint64_t offset,
                  std::vector<style_entry>::const_iterator style,
                  std::vector<style_entry>::const_iterator styles_end) {
  const std::uint64_t line_end = offset + columns.size();
  for (; style != styles_end && style->begin < line_end; ++style) {
    const auto first = static_cast<std::size_t>(std::max(style->begin, offset) - offset);
    const auto last = static_cast<std::size_t>(std::min(style->end, line_end) - offset);
    for (std::size_t byte = first; byte < last; ++byte) {
      for (std::size_t column = columns[byte].first;
           column < columns[byte].last && column < row.cells.size();
           ++column) {
        cell& c = row.cells[column];
        c.italic = style->style.italic;
        c.underlined = c.underlined || style->style.underline;
        c.foreground = style->style.foreground;
        c.background = style->style.background;
      }
    }
  }
}

/// One part of the PDF as it is drawn: its sheets, their groups, and where they start among
/// the PDF's.
/// Names the filter of an image stream packed by deflate before libharu writes it.
HPDF_STATUS name_deflate_filter(HPDF_Dict, HPDF_Stream stream) {
  return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

struct part_sheets {
  const printed_guide& guide;
  std::vector<sheet_span> sheets;
  sheet_pages pages;
  std::vector<sheet_group> groups;
  std::vector<std::size_t> group_of_sheet;
  std::size_t first_sheet = 0;  // its first sheet's place among the PDF's
  bool unicode = false;         // drawn in the fonts that take UTF-8, or in Courier

  /// The part's letters of text read from its guide, in UTF-8, as the outline holds them.
  std::string letters_of(const guide_string& text) const {
    return text_string(text.bytes, text.offset, guide.guide);
  }
  /// A node's bookmark: its title, else its name, else its first page's label.
  std::string bookmark_title(const node_entry& node) const {
    std::string title = letters_of(node.title);
    if (title.empty()) title = letters_of(node.name);
    return title.empty() ? "Page " + std::to_string(node.page) : title;
  }
  /// The place among the PDF's sheets of the sheet of page `page` of the part; nothing when the
  /// part has no such page.
  std::optional<std::size_t> sheet_of_page(std::uint64_t page) const {
    if (page == 0 || page > pages.sheet_of_page.size()) return std::nullopt;
    return first_sheet + pages.sheet_of_page[page - 1];
  }
};

/// The fonts a part's text is set in.
struct font_pair {
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
  double advance = courier_advance;  // a fraction of their size
};

/// An embedded face and what is known of the letters drawn in it: whether each letter of the
/// Basic Multilingual Plane has had every glyph it is made of marked for the subset.
struct embedded_face {
  enum class letter_state : unsigned char { unknown, marked, undrawable };

  HPDF_FontDef definition = nullptr;
  glyph_closures closures;
  std::vector<letter_state> letters = std::vector<letter_state>(0x10000, letter_state::unknown);
};

/// Marks for `face`'s subset every glyph `letter` is made of, components first, through
/// libharu's own marking of a code point's glyph and its direct components, the first time
/// `letter` is drawn. Returns false when some glyph of it cannot be marked so.
bool mark_letter(embedded_face& face, char32_t letter) {
  if (letter > 0xFFFF) return false;
  embedded_face::letter_state& state = face.letters[letter];
  if (state == embedded_face::letter_state::unknown) {
    const glyph_marking marking = face.closures.marking_for(letter);
    for (const char16_t code_point : marking.code_points) {
      HPDF_TTFontDef_GetCharWidth(face.definition, code_point);
    }
    state = marking.drawable ? embedded_face::letter_state::marked
                             : embedded_face::letter_state::undrawable;
  }
  return state == embedded_face::letter_state::marked;
}

/// The drawing of one PDF. Every call into libharu is checked; the first failure stops it.
class pdf_drawing {
 public:
  explicit pdf_drawing(const std::vector<printed_guide>& parts);

  pdf_result write(const pdf_setup& setup, byte_sink& sink);

 private:
  bool start(const pdf_setup& setup);
  bool load_unicode_fonts(const font_files& files);
  void set_groups(part_sheets& part, const pdf_setup& setup);
  const font_pair& fonts_of(const part_sheets& part) const {
    return part.unicode ? unicode_fonts_ : courier_;
  }
  void append_letter(char32_t letter, embedded_face* face);
  std::size_t take_run(std::size_t start, std::size_t end, embedded_face* face);
  std::size_t start_run(HPDF_Page page,
                        const sheet_geometry& where,
                        const part_sheets& part,
                        std::size_t start,
                        std::size_t end);
  bool draw_sheet(const part_sheets& part, std::size_t index);
  bool draw_boxes(HPDF_Page page, const part_sheets& part, std::size_t index);
  bool set_colour(HPDF_Page page, rgb colour);
  bool draw_row(HPDF_Page page,
                const sheet_geometry& where,
                const part_sheets& part,
                std::size_t row_number);
  bool draw_slanted_row(HPDF_Page page,
                        const sheet_geometry& where,
                        const part_sheets& part,
                        std::size_t row_number);
  void find_addresses(std::size_t row_number);
  bool add_address_links(HPDF_Page page, const sheet_geometry& where, double width);
  bool draw_frames(HPDF_Page page);
  /// Draws a picture part's picture on its sheet `page` (set as `group`), decoded now and let
  /// go once packed; a picture that cannot be decoded now (its file changed) leaves the sheet
  /// its header alone.
  bool draw_picture(HPDF_Page page,
                    const sheet_group& group,
                    const printed_guide& guide,
                    std::size_t first_row);
  /// `picture` as an image XObject, its pixels packed by deflate now (and let go), so that the
  /// PDF holds them packed until it is written; null where libharu failed.
  HPDF_Image packed_image(rgb_picture& picture);
  void lay_out_marked_row(const part_sheets& part,
                          std::string_view line,
                          const sheet_geometry& where,
                          std::size_t row_number);
  bool add_page_labels();
  HPDF_Dict number_tree_node(const tree_node& node,
                             const std::vector<page_label>& labels,
                             bool root);
  bool add_outline();
  bool add_node_entries(const part_sheets& part, HPDF_Outline parent, HPDF_Encoder encoder);
  bool add_links();
  bool add_information(const std::string& creator);
  HPDF_Destination destination_of_sheet(std::size_t sheet);
  pdf_result save(byte_sink& sink);

  /// Whether the call that returned `status` succeeded and nothing has failed before.
  bool ok(HPDF_STATUS status) {
    if (status != HPDF_OK && errors_.first == HPDF_OK) errors_.first = status;
    return !failed();
  }
  /// Whether the call that returned `handle` made it and nothing has failed before.
  bool made(const void* handle) {
    if (handle == nullptr && errors_.first == HPDF_OK) {
      const HPDF_STATUS error = pdf_ ? HPDF_GetError(pdf_.get()) : HPDF_OK;
      errors_.first = error != HPDF_OK ? error : HPDF_INVALID_OBJECT;
    }
    return !failed();
  }
  bool failed() const { return errors_.first != HPDF_OK; }
  pdf_result failure() const;

  std::vector<part_sheets> parts_;
  library_errors errors_;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf_{nullptr, HPDF_Free};
  font_pair courier_, unicode_fonts_;
  embedded_face unicode_regular_, unicode_bold_;  // what is marked in each face's subset
  std::size_t letters_not_drawn_ = 0;             // drawn as "?" instead
  HPDF_Font page_font_ = nullptr;                 // the font the current sheet's text is set in
  rgb page_colour_ = black;                       // the colour it is filled with
  std::vector<HPDF_Page> pages_;
  std::vector<HPDF_Destination> destinations_;  // of each sheet, made when first needed
  row_cells row_;
  std::vector<column_span> byte_columns_;  // the cells each byte of a styled row strikes
  std::string text_;
  std::vector<box> rules_;
  std::vector<box> frames_;  // around the buttons of the sheet being drawn
  /// The addresses found on the current sheet: the row, the cells, and the address.
  struct placed_address {
    std::size_t row = 0;
    column_span columns;
    std::string uri;
  };
  std::vector<placed_address> addresses_;
};

pdf_drawing::pdf_drawing(const std::vector<printed_guide>& parts) {
  parts_.reserve(parts.size());
  std::size_t first_sheet = 0;
  for (const printed_guide& guide : parts) {
    std::vector<sheet_span> sheets = split_sheets(guide.document);
    sheet_pages pages = match_pages(sheets, guide.structure.page_offsets);
    if (guide.titles == title_pages::left_out) leave_out_title_sheets(sheets, pages);
    parts_.push_back({guide, std::move(sheets), std::move(pages), {}, {}, first_sheet, false});
    first_sheet += parts_.back().sheets.size();
  }
}

pdf_result pdf_drawing::failure() const {
  return library_failure(errors_.first, errors_.detail);
}

bool pdf_drawing::start(const pdf_setup& setup) {
  drawing_memory = setup.memory;
  pdf_.reset(HPDF_NewEx(on_library_error, allocate_for_library, free_for_library, 0, &errors_));
  if (!made(pdf_.get())) return false;
  if (!ok(HPDF_SetCompressionMode(pdf_.get(), HPDF_COMP_ALL))) return false;
  if (!ok(HPDF_SetPagesConfiguration(pdf_.get(), sheets_per_page_node))) return false;
  if (!ok(HPDF_UseUTFEncodings(pdf_.get()))) return false;
  if (!ok(HPDF_SetPageMode(pdf_.get(), HPDF_PAGE_MODE_USE_OUTLINE))) return false;
  courier_.regular = HPDF_GetFont(pdf_.get(), "Courier", "WinAnsiEncoding");
  if (!made(courier_.regular)) return false;
  courier_.bold = HPDF_GetFont(pdf_.get(), "Courier-Bold", "WinAnsiEncoding");
  if (!made(courier_.bold)) return false;
  // A part whose letters Courier lacks is set in the other fonts, where they are at hand.
  bool any_unicode = false;
  for (part_sheets& part : parts_) {
    part.unicode = setup.unicode_fonts != nullptr && part.guide.face == typeface::dejavu;
    any_unicode = any_unicode || part.unicode;
  }
  return !any_unicode || load_unicode_fonts(*setup.unicode_fonts);
}

bool pdf_drawing::load_unicode_fonts(const font_files& files) {
  // libharu reads a font file through stdio and takes a failed read there for a font, which it
  // then uses: short of memory, that is no font to load.
  if (!room_for(font_loading_room)) return ok(HPDF_FAILD_TO_ALLOC_MEM);
  // Embedded, so that libharu subsets them to the letters drawn.
  const char* regular = HPDF_LoadTTFontFromFile(pdf_.get(), files.regular.c_str(), HPDF_TRUE);
  if (!made(regular)) return false;
  const char* bold = HPDF_LoadTTFontFromFile(pdf_.get(), files.bold.c_str(), HPDF_TRUE);
  if (!made(bold)) return false;
  unicode_regular_.definition = HPDF_GetFontDef(pdf_.get(), regular);
  unicode_bold_.definition = HPDF_GetFontDef(pdf_.get(), bold);
  if (!made(unicode_regular_.definition) || !made(unicode_bold_.definition)) return false;
  // A face FreeType cannot read has no letter it can draw whole: all print as "?".
  unicode_regular_.closures.open(files.regular);
  unicode_bold_.closures.open(files.bold);
  unicode_fonts_.regular = HPDF_GetFont(pdf_.get(), regular, "UTF-8");
  if (!made(unicode_fonts_.regular) || !ok(replace_unicode_map(unicode_fonts_.regular)))
    return false;
  unicode_fonts_.bold = HPDF_GetFont(pdf_.get(), bold, "UTF-8");
  if (!made(unicode_fonts_.bold) || !ok(replace_unicode_map(unicode_fonts_.bold))) return false;
  // A monospaced font: the width of one letter, in thousandths of the size, is every cell's.
  const HPDF_TextWidth width =
      HPDF_Font_TextWidth(unicode_fonts_.regular, reinterpret_cast<const HPDF_BYTE*>("M"), 1);
  if (failed() || width.width == 0) return ok(HPDF_INVALID_FONT);
  unicode_fonts_.advance = width.width / 1000.0;
  return true;
}

void pdf_drawing::append_letter(char32_t letter, embedded_face* face) {
  if (face != nullptr) {
    if (mark_letter(*face, letter)) {
      append_utf8(text_, letter);
    } else {
      ++letters_not_drawn_;
      text_ += '?';
    }
  } else {
    const std::optional<unsigned char> byte = windows_1252_byte(letter);
    text_ += byte ? static_cast<char>(*byte) : '?';
  }
}

/// Sets text_ to the letters of the run of cells drawn alike from `start` on, before `end`, in
/// `face` (or Courier for none). Returns where the run stops.
std::size_t pdf_drawing::take_run(std::size_t start, std::size_t end, embedded_face* face) {
  const std::vector<cell>& cells = row_.cells;
  const cell first = cells[start];
  std::size_t stop = start;
  if (face != nullptr) {
    text_.clear();
    for (; stop < end && drawn_alike(cells[stop], first); ++stop) {
      append_letter(cells[stop].letter, face);
    }
    return stop;
  }
  // Courier: one byte a letter, written in place (the run is most of a row), ASCII at once.
  text_.resize(end - start);
  char* out = text_.data();
  for (; stop < end && drawn_alike(cells[stop], first); ++stop) {
    const char32_t letter = cells[stop].letter;
    if (letter < 0x80) {
      *out++ = static_cast<char>(letter);
      continue;
    }
    const std::optional<unsigned char> byte = windows_1252_byte(letter);
    *out++ = byte ? static_cast<char>(*byte) : '?';
  }
  text_.resize(static_cast<std::size_t>(out - text_.data()));
  return stop;
}

void pdf_drawing::set_groups(part_sheets& part, const pdf_setup& setup) {
  std::vector<std::uint64_t> node_pages;
  node_pages.reserve(part.guide.structure.nodes.size());
  for (const node_entry& node : part.guide.structure.nodes) node_pages.push_back(node.page);
  part.groups =
      group_sheets(part.guide.document,
                   part.sheets,
                   part.pages,
                   node_pages,
                   {setup.paper, setup.orientation, &part.guide.guide.set, fonts_of(part).advance});
  part.group_of_sheet.resize(part.sheets.size());
  for (std::size_t group = 0; group < part.groups.size(); ++group) {
    std::fill(part.group_of_sheet.begin() + static_cast<std::ptrdiff_t>(part.groups[group].first),
              part.group_of_sheet.begin() + static_cast<std::ptrdiff_t>(part.groups[group].last),
              group);
  }
}

bool pdf_drawing::set_colour(HPDF_Page page, rgb colour) {
  if (colour == page_colour_) return true;
  page_colour_ = colour;
  return ok(HPDF_Page_SetRGBFill(page, real(colour.red), real(colour.green), real(colour.blue)));
}

bool pdf_drawing::draw_row(HPDF_Page page,
                           const sheet_geometry& where,
                           const part_sheets& part,
                           std::size_t row_number) {
  // The text from the start of the next line, in runs of one font and colour, each shown where
  // the one before it ended (the fonts' cells are all alike), spaces kept so that it can be
  // searched.
  const std::vector<cell>& cells = row_.cells;
  const std::size_t end = inked_width(row_);
  if (end == 0) return ok(HPDF_Page_MoveToNextLine(page));
  if (std::any_of(cells.begin(),
                  cells.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const cell& c) { return c.italic; })) {
    return draw_slanted_row(page, where, part, row_number);
  }
  for (std::size_t start = 0; start < end;) {
    const std::size_t stop = start_run(page, where, part, start, end);
    if (stop == start) return false;
    // No cell shows a NUL, and UTF-8 holds none: the text is whole as a C string.
    const HPDF_STATUS shown = start == 0 ? HPDF_Page_ShowTextNextLine(page, text_.c_str())
                                         : HPDF_Page_ShowText(page, text_.c_str());
    if (!ok(shown)) return false;
    start = stop;
  }
  return true;
}

/// Takes the run of row_'s cells drawn alike from `start` on, before `end`, into text_ and
/// sets its font and colour on `page`. Returns where the run stops; `start` where a call into
/// libharu failed.
std::size_t pdf_drawing::start_run(HPDF_Page page,
                                   const sheet_geometry& where,
                                   const part_sheets& part,
                                   std::size_t start,
                                   std::size_t end) {
  const cell& first = row_.cells[start];
  embedded_face* const face = !part.unicode ? nullptr
                              : first.bold  ? &unicode_bold_
                                            : &unicode_regular_;
  const std::size_t stop = take_run(start, end, face);
  const font_pair& fonts = fonts_of(part);
  HPDF_Font font = first.bold ? fonts.bold : fonts.regular;
  if (font != page_font_ &&
      !ok(HPDF_Page_SetFontAndSize(page, page_font_ = font, real(where.size))))
    return start;
  if (!set_colour(page, text_colour(first.foreground, first.background))) return start;
  return stop;
}

bool pdf_drawing::draw_slanted_row(HPDF_Page page,
                                   const sheet_geometry& where,
                                   const part_sheets& part,
                                   std::size_t row_number) {
  // Each run set at its own cell, italic ones slanted by the text matrix; the row's line then
  // set back upright at its start, where the next row moves on from.
  const std::vector<cell>& cells = row_.cells;
  const std::size_t end = inked_width(row_);
  const double baseline = where.baseline(row_number);
  if (!ok(HPDF_Page_MoveToNextLine(page))) return false;
  for (std::size_t start = 0; start < end;) {
    const std::size_t stop = start_run(page, where, part, start, end);
    if (stop == start ||
        !ok(HPDF_Page_SetTextMatrix(page,
                                    1,
                                    0,
                                    real(cells[start].italic ? italic_slant : 0),
                                    1,
                                    real(where.x(start)),
                                    real(baseline))) ||
        !ok(HPDF_Page_ShowText(page, text_.c_str())))
      return false;
    start = stop;
  }
  return ok(HPDF_Page_SetTextMatrix(page, 1, 0, 0, 1, real(where.left), real(baseline)));
}

bool pdf_drawing::draw_boxes(HPDF_Page page, const part_sheets& part, std::size_t index) {
  // Behind the text: each run of characters on a background pen that is not the paper.
  const std::vector<style_entry>& styles = part.guide.structure.styles;
  const sheet_span span = part.sheets[index];
  const sheet_geometry& where = part.groups[part.group_of_sheet[index]].where;
  auto style = std::partition_point(
      styles.begin(), styles.end(), [&](const style_entry& e) { return e.end <= span.begin; });
  bool any = false;
  for (; style != styles.end() && style->begin < span.end; ++style) {
    const std::optional<rgb> colour = box_colour(style->style.background);
    if (!colour) continue;
    for (const label_place& place : place_label(part.guide.document,
                                                part.sheets,
                                                std::max(style->begin, span.begin),
                                                std::min(style->end, span.end),
                                                trailing_blanks::kept)) {
      if (place.sheet != index) continue;
      const box area = cells_box(where, place.row, place.columns);
      if (!set_colour(page, *colour) ||
          !ok(HPDF_Page_Rectangle(page,
                                  real(area.left),
                                  real(area.bottom),
                                  real(area.right - area.left),
                                  real(area.top - area.bottom))) ||
          !ok(HPDF_Page_Fill(page)))
        return false;
      any = true;
    }
  }
  return !any || set_colour(page, black);
}

void pdf_drawing::find_addresses(std::size_t row_number) {
  std::u32string letters;
  letters.reserve(row_.cells.size());
  for (const cell& c : row_.cells) letters += c.letter;
  for (address_span& found : addresses_in(letters)) {
    addresses_.push_back({row_number, found.columns, std::move(found.uri)});
  }
}

bool pdf_drawing::add_address_links(HPDF_Page page, const sheet_geometry& where, double width) {
  for (const placed_address& address : addresses_) {
    box area = cells_box(where, address.row, address.columns);
    area.left = std::clamp(area.left, 0.0, width);
    area.right = std::clamp(area.right, area.left, width);
    const HPDF_Rect rect = {real(area.left), real(area.bottom), real(area.right), real(area.top)};
    HPDF_Annotation annotation = HPDF_Page_CreateURILinkAnnot(page, rect, address.uri.c_str());
    if (!made(annotation) || !ok(HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0))) return false;
  }
  return true;
}

bool pdf_drawing::draw_sheet(const part_sheets& part, std::size_t index) {
  HPDF_Page page = HPDF_AddPage(pdf_.get());
  if (!made(page)) return false;
  pages_.push_back(page);
  const sheet_group& group = part.groups[part.group_of_sheet[index]];
  if (!ok(HPDF_Page_SetWidth(page, real(group.width))) ||
      !ok(HPDF_Page_SetHeight(page, real(group.height))))
    return false;
  const sheet_geometry& where = group.where;
  const sheet_span span = part.sheets[index];
  const std::string_view text = part.guide.document.substr(span.begin, span.end - span.begin);
  rules_.clear();
  frames_.clear();
  addresses_.clear();
  std::size_t row_number = 0;
  page_font_ = nullptr;
  page_colour_ = black;
  const bool viewer = part.guide.markup == markup_rule::viewer_names;
  if (viewer && !draw_boxes(page, part, index)) return false;
  // Rows are lines of text one size apart: the text starts a line above the first baseline.
  if (!ok(HPDF_Page_BeginText(page)) || !ok(HPDF_Page_SetTextLeading(page, real(where.size))) ||
      !ok(HPDF_Page_MoveTextPos(page, real(where.left), real(where.baseline(0) + where.size))))
    return false;
  bool drawn = true;
  std::size_t last_filled = 0;  // on a picture's sheet, the last row that shows something
  for_each_row(text, [&](std::string_view line) {
    if (!drawn) return;
    if (part.guide.picture && line.find_first_not_of(" \f\r") != line.npos) {
      last_filled = row_number;
    }
    lay_out_marked_row(part, line, where, row_number);
    if (viewer && index >= part.pages.first_page_sheet && may_hold_address(line)) {
      find_addresses(row_number);
    }
    drawn = draw_row(page, where, part, row_number);
    for (const column_span run : underlined_runs(row_))
      rules_.push_back(underline_box(where, row_number, run));
    ++row_number;
  });
  if (!drawn || !ok(HPDF_Page_EndText(page))) return false;
  if (!add_address_links(page, where, group.width)) return false;
  // Underlines go in one path after the text, the buttons' frames in another.
  if (!rules_.empty()) {
    if (!set_colour(page, black)) return false;
    for (const box& rule : rules_) {
      if (!ok(HPDF_Page_Rectangle(page,
                                  real(rule.left),
                                  real(rule.bottom),
                                  real(rule.right - rule.left),
                                  real(rule.top - rule.bottom))))
        return false;
    }
    if (!ok(HPDF_Page_Fill(page))) return false;
  }
  if (!draw_frames(page)) return false;
  if (part.guide.picture && index == part.pages.first_page_sheet) {
    return draw_picture(page, group, part.guide, last_filled + 2);  // an empty row between
  }
  return true;
}

bool pdf_drawing::draw_picture(HPDF_Page page,
                               const sheet_group& group,
                               const printed_guide& guide,
                               std::size_t first_row) {
  picture_result decoded = guide.picture();
  if (!decoded.picture) return true;
  rgb_picture& picture = *decoded.picture;
  HPDF_Image image = packed_image(picture);
  if (!made(image)) return false;
  const box place = picture_box(group.where,
                                first_row,
                                page_width,
                                picture.width,
                                picture.height,
                                picture.aspect_x,
                                picture.aspect_y);
  return ok(HPDF_Page_DrawImage(page,
                                image,
                                real(place.left),
                                real(place.bottom),
                                real(place.right - place.left),
                                real(place.top - place.bottom)));
}

HPDF_Image pdf_drawing::packed_image(rgb_picture& picture) {
  uLongf size = compressBound(static_cast<uLong>(picture.rgb.size()));
  std::vector<Bytef> packed(size);
  const int packing = compress2(packed.data(),
                                &size,
                                picture.rgb.data(),
                                static_cast<uLong>(picture.rgb.size()),
                                Z_DEFAULT_COMPRESSION);
  if (packing == Z_MEM_ERROR) throw std::bad_alloc();
  if (packing != Z_OK) return nullptr;
  std::vector<std::uint8_t>().swap(picture.rgb);  // let go before libharu copies the packed bytes
  HPDF_Dict image = HPDF_DictStream_New(pdf_->mmgr, pdf_->xref);
  if (!made(image)) return nullptr;
  image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
  // Packed already: written as it stands, its filter named as the dictionary is written
  // (libharu drops a Filter entry of a stream it does not pack itself).
  image->filter = HPDF_STREAM_FILTER_NONE;
  image->write_fn = name_deflate_filter;
  if (!ok(HPDF_Dict_AddName(image, "Type", "XObject")) ||
      !ok(HPDF_Dict_AddName(image, "Subtype", "Image")) ||
      !ok(HPDF_Dict_AddNumber(image, "Width", static_cast<HPDF_INT32>(picture.width))) ||
      !ok(HPDF_Dict_AddNumber(image, "Height", static_cast<HPDF_INT32>(picture.height))) ||
      !ok(HPDF_Dict_AddName(image, "ColorSpace", "DeviceRGB")) ||
      !ok(HPDF_Dict_AddNumber(image, "BitsPerComponent", 8)) ||
      !ok(HPDF_Stream_Write(image->stream, packed.data(), static_cast<HPDF_UINT>(size))))
    return nullptr;
  return image;
}

/// Strokes the frames of the sheet's buttons, in one path, after its text and underlines.
bool pdf_drawing::draw_frames(HPDF_Page page) {
  if (frames_.empty()) return true;
  if (!ok(HPDF_Page_SetLineWidth(page, real(frame_width))) ||
      !ok(HPDF_Page_SetRGBStroke(page, real(frame_grey), real(frame_grey), real(frame_grey))))
    return false;
  const double inset = frame_width / 2;
  for (const box& area : frames_) {
    if (!ok(HPDF_Page_Rectangle(page,
                                real(area.left - inset),
                                real(area.bottom + inset),
                                real(area.right - area.left + 2 * inset),
                                real(area.top - area.bottom - 2 * inset))))
      return false;
  }
  return ok(HPDF_Page_Stroke(page));
}

/// Lays out the document's row `line`, number `row_number` of its sheet, into row_, with the
/// styles that reach it, and keeps the frames of the buttons on it. Only a row that styles or
/// buttons reach has the cells of each of its bytes worked out.
void pdf_drawing::lay_out_marked_row(const part_sheets& part,
                                     std::string_view line,
                                     const sheet_geometry& where,
                                     std::size_t row_number) {
  const guide_structure& structure = part.guide.structure;
  const auto offset = static_cast<std::uint64_t>(line.data() - part.guide.document.data());
  const std::uint64_t line_end = offset + line.size();
  const auto style = first_reaching(structure.styles, offset);
  const bool styled = style != structure.styles.end() && style->begin < line_end;
  auto button = first_reaching(structure.buttons, offset);
  const bool framed = part.guide.markup == markup_rule::viewer_names &&
                      button != structure.buttons.end() && button->begin < line_end;
  if (!styled && !framed) {
    lay_out_row(line, row_, part.guide.guide.set);
    return;
  }
  lay_out_row(line, row_, part.guide.guide.set, byte_columns_);
  if (styled) apply_styles(row_, byte_columns_, offset, style, structure.styles.end());
  for (; framed && button != structure.buttons.end() && button->begin < line_end; ++button) {
    const column_span columns =
        label_columns(row_,
                      byte_columns_,
                      static_cast<std::size_t>(std::max(button->begin, offset) - offset),
                      static_cast<std::size_t>(std::min(button->end, line_end) - offset),
                      trailing_blanks::kept);  // a button frames all its label
    if (columns.first != columns.last) frames_.push_back(cells_box(where, row_number, columns));
  }
}

bool pdf_drawing::add_page_labels() {
  std::vector<page_label> labels;  // their sheets among the PDF's, their prefixes whole
  for (const part_sheets& part : parts_) {
    for (page_label& label : page_labels(part.pages)) {
      label.sheet += part.first_sheet;
      label.prefix.insert(0, part.guide.label_prefix);
      labels.push_back(std::move(label));
    }
  }
  if (labels.empty()) return true;
  // A number tree, so that no array of it grows past what libharu writes (8,191 elements): two
  // elements a label in a leaf.
  HPDF_Dict root = number_tree_node(balanced_tree(labels.size(), labels_per_node), labels, true);
  return made(root) && ok(HPDF_Dict_Add(pdf_->catalog, "PageLabels", root));
}

HPDF_Dict pdf_drawing::number_tree_node(const tree_node& node,
                                        const std::vector<page_label>& labels,
                                        bool root) {
  HPDF_Dict dict = HPDF_Dict_New(pdf_->mmgr);
  // Every node but the root is an object of its own, as a tree's kids must be.
  if (!made(dict) || (!root && !ok(HPDF_Xref_Add(pdf_->xref, dict)))) return nullptr;
  HPDF_Array entries = HPDF_Array_New(pdf_->mmgr);
  if (!made(entries) || !ok(HPDF_Dict_Add(dict, node.kids.empty() ? "Nums" : "Kids", entries)))
    return nullptr;
  if (node.kids.empty()) {
    for (std::size_t i = node.first; i < node.last; ++i) {
      const page_label& label = labels[i];
      const HPDF_PageNumStyle style = label.style == numbering::lower_roman
                                          ? HPDF_PAGE_NUM_STYLE_LOWER_ROMAN
                                          : HPDF_PAGE_NUM_STYLE_DECIMAL;
      // A prefix beyond ASCII (a file name in UTF-8) goes as a UTF-16 text string, which
      // readers show by its letters.
      const bool ascii = std::all_of(label.prefix.begin(), label.prefix.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      });
      HPDF_Dict dictionary =
          HPDF_PageLabel_New(pdf_.get(),
                             style,
                             static_cast<HPDF_INT>(label.first),
                             label.prefix.empty() || !ascii ? nullptr : label.prefix.c_str());
      if (made(dictionary) && !ascii) {
        const std::string units = utf16_text_string(label.prefix);
        HPDF_Binary prefix =
            HPDF_Binary_New(pdf_->mmgr,
                            reinterpret_cast<HPDF_BYTE*>(const_cast<char*>(units.data())),
                            static_cast<HPDF_UINT>(units.size()));
        if (!made(prefix) || !ok(HPDF_Dict_Add(dictionary, "P", prefix))) return nullptr;
      }
      if (!made(dictionary) ||
          !ok(HPDF_Array_AddNumber(entries, static_cast<HPDF_INT32>(label.sheet))) ||
          !ok(HPDF_Array_Add(entries, dictionary)))
        return nullptr;
    }
  } else {
    for (const tree_node& kid : node.kids) {
      HPDF_Dict below = number_tree_node(kid, labels, false);
      if (!made(below) || !ok(HPDF_Array_Add(entries, below))) return nullptr;
    }
  }
  if (root) return dict;
  HPDF_Array limits = HPDF_Array_New(pdf_->mmgr);
  if (!made(limits) || !ok(HPDF_Dict_Add(dict, "Limits", limits)) ||
      !ok(HPDF_Array_AddNumber(limits, static_cast<HPDF_INT32>(labels[node.first].sheet))) ||
      !ok(HPDF_Array_AddNumber(limits, static_cast<HPDF_INT32>(labels[node.last - 1].sheet))))
    return nullptr;
  return dict;
}

HPDF_Destination pdf_drawing::destination_of_sheet(std::size_t sheet) {
  if (sheet >= pages_.size()) return nullptr;
  destinations_.resize(pages_.size(), nullptr);
  HPDF_Destination& destination = destinations_[sheet];
  if (destination == nullptr) {
    destination = HPDF_Page_CreateDestination(pages_[sheet]);
    if (!made(destination)) return nullptr;
  }
  return destination;
}

bool pdf_drawing::add_node_entries(const part_sheets& part,
                                   HPDF_Outline parent,
                                   HPDF_Encoder encoder) {
  for (const node_entry& node : part.guide.structure.nodes) {
    const std::string title = part.bookmark_title(node);
    HPDF_Outline entry = HPDF_CreateOutline(pdf_.get(), parent, title.c_str(), encoder);
    if (!made(entry)) return false;
    const std::optional<std::size_t> sheet = part.sheet_of_page(node.page);
    if (!sheet) continue;
    HPDF_Destination destination = destination_of_sheet(*sheet);
    if (failed()) return false;
    if (destination != nullptr && !ok(HPDF_Outline_SetDestination(entry, destination)))
      return false;
  }
  return true;
}

bool pdf_drawing::add_outline() {
  HPDF_Encoder utf8 = HPDF_GetEncoder(pdf_.get(), "UTF-8");
  if (!made(utf8)) return false;
  if (parts_.size() == 1 && !parts_.front().guide.structure.nodes.empty()) {
    return add_node_entries(parts_.front(), nullptr, utf8);
  }
  // Several guides, or a text: an entry for each, closed, going to its first sheet, its nodes
  // below.
  // A picture's entry goes under the entry of the guide that shows it.
  std::vector<HPDF_Outline> entries;
  for (const part_sheets& part : parts_) {
    const std::optional<std::size_t> parent = part.guide.outline_parent;
    HPDF_Outline above = parent && *parent < entries.size() ? entries[*parent] : nullptr;
    HPDF_Outline entry =
        HPDF_CreateOutline(pdf_.get(), above, part.guide.outline_title.c_str(), utf8);
    entries.push_back(entry);
    if (!made(entry) || !ok(HPDF_Outline_SetOpened(entry, HPDF_FALSE))) return false;
    HPDF_Destination destination = destination_of_sheet(part.first_sheet);
    if (!made(destination) || !ok(HPDF_Outline_SetDestination(entry, destination))) return false;
    if (!add_node_entries(part, entry, utf8)) return false;
  }
  return true;
}

bool pdf_drawing::add_links() {
  for (const part_sheets& part : parts_) {
    for (const part_link& link : part.guide.links) {
      if (link.part >= parts_.size()) continue;
      const std::optional<std::size_t> sheet = parts_[link.part].sheet_of_page(link.page);
      if (!sheet) continue;
      HPDF_Destination destination = destination_of_sheet(*sheet);
      if (failed()) return false;
      if (destination == nullptr) continue;
      for (const label_place& place :
           place_label(part.guide.document, part.sheets, link.begin, link.end)) {
        const sheet_group& group = part.groups[part.group_of_sheet[place.sheet]];
        // Within the sheet, whatever the label's row holds.
        box area = cells_box(group.where, place.row, place.columns);
        area.left = std::clamp(area.left, 0.0, group.width);
        area.right = std::clamp(area.right, area.left, group.width);
        const HPDF_Rect rect = {
            real(area.left), real(area.bottom), real(area.right), real(area.top)};
        HPDF_Annotation annotation =
            HPDF_Page_CreateLinkAnnot(pages_[part.first_sheet + place.sheet], rect, destination);
        if (!made(annotation) || !ok(HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0)))
          return false;
      }
    }
  }
  return true;
}

bool pdf_drawing::add_information(const std::string& creator) {
  if (!ok(HPDF_SetCurrentEncoder(pdf_.get(), "UTF-8"))) return false;
  const part_sheets& first = parts_.front();
  const guide_structure& structure = first.guide.structure;
  if (structure.has_database &&
      !ok(HPDF_SetInfoAttr(
          pdf_.get(), HPDF_INFO_TITLE, first.letters_of(structure.database).c_str())))
    return false;
  if (structure.has_author &&
      !ok(HPDF_SetInfoAttr(
          pdf_.get(), HPDF_INFO_AUTHOR, first.letters_of(structure.author).c_str())))
    return false;
  return ok(HPDF_SetInfoAttr(pdf_.get(), HPDF_INFO_CREATOR, creator.c_str()));
}

pdf_result pdf_drawing::save(byte_sink& sink) {
  // The whole PDF is made in memory before its first byte goes out, and its room is reserved.
  if (!ok(HPDF_SaveToStream(pdf_.get())) || !ok(HPDF_ResetStream(pdf_.get()))) return failure();
  if (const int error = sink.reserve(HPDF_GetStreamSize(pdf_.get()))) {
    return {pdf_result::outcome::write_failed, static_cast<unsigned long>(error)};
  }
  std::vector<HPDF_BYTE> block(1 << 20);
  for (;;) {
    auto size = static_cast<HPDF_UINT32>(block.size());
    const HPDF_STATUS status = HPDF_ReadFromStream(pdf_.get(), block.data(), &size);
    if (status != HPDF_STREAM_EOF && !ok(status)) return failure();
    if (size > 0) {
      if (const int error = sink.write(reinterpret_cast<const char*>(block.data()), size)) {
        return {pdf_result::outcome::write_failed, static_cast<unsigned long>(error)};
      }
    }
    if (status == HPDF_STREAM_EOF || size == 0) break;
  }
  return {};
}

pdf_result pdf_drawing::write(const pdf_setup& setup, byte_sink& sink) {
  if (parts_.empty()) return {pdf_result::outcome::library_failed, HPDF_INVALID_DOCUMENT};
  if (!start(setup)) return failure();
  std::size_t sheets = 0;
  for (part_sheets& part : parts_) {
    set_groups(part, setup);
    sheets += part.sheets.size();
  }
  pages_.reserve(sheets);
  for (const part_sheets& part : parts_) {
    for (std::size_t index = 0; index < part.sheets.size(); ++index) {
      if (!draw_sheet(part, index)) return failure();
    }
  }
  if (!add_page_labels() || !add_outline() || !add_links() || !add_information(setup.creator))
    return failure();
  pdf_result result = save(sink);
  result.letters_not_drawn = letters_not_drawn_;
  return result;
}

}  // namespace

pdf_result library_failure(unsigned long error, unsigned long detail) {
  const bool out_of_memory = error == HPDF_FAILD_TO_ALLOC_MEM ||
                             (error == HPDF_ZLIB_ERROR && detail == zlib_out_of_memory);
  return {out_of_memory ? pdf_result::outcome::out_of_memory : pdf_result::outcome::library_failed,
          error};
}

pdf_result write_pdf(const std::vector<printed_guide>& parts,
                     const pdf_setup& setup,
                     byte_sink& sink) {
  pdf_drawing drawing(parts);
  return drawing.write(setup, sink);
}

}  // namespace guideprint::pdf
