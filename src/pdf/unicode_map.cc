/*
 * Builds the text of a ToUnicode map in memory and puts it in place of the one libharu attached to
 * a font. The map is made of one range for each allowed first byte, grouped into sections, between
 * a fixed header and trailer. The replacement goes through libharu's internal dictionary and
 * stream objects, so it depends on their layout.
 */
#include "pdf/unicode_map.h"

#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace guideprint::pdf {

namespace {

/// The ranges of first bytes that are letters: all but the surrogates, 0xD8 to 0xDF.
constexpr struct { unsigned first, last; } letter_blocks[] = {{0x00, 0xD7}, {0xE0, 0xFF}};

/// The most ranges to a bfrange section.
constexpr unsigned section_size = 100;

}  // namespace

std::string identity_unicode_map() {
  std::vector<unsigned> high_bytes;
  for (const auto& block : letter_blocks) {
    for (unsigned high = block.first; high <= block.last; ++high) high_bytes.push_back(high);
  }
  std::string map =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  // The blocks give 216 + 32 = 248 first bytes, hence sections of 100, 100 and 48; the last takes
  // what remains, because each section must state its exact number of ranges.
  for (std::size_t start = 0; start < high_bytes.size(); start += section_size) {
    const std::size_t count = std::min<std::size_t>(section_size, high_bytes.size() - start);
    map += std::to_string(count) + " beginbfrange\n";
    for (std::size_t i = start; i < start + count; ++i) {
      char range[32];
      std::snprintf(range,
                    sizeof range,
                    "<%02X00> <%02XFF> <%02X00>\n",
                    high_bytes[i],
                    high_bytes[i],
                    high_bytes[i]);
      map += range;
    }
    map += "endbfrange\n";
  }
  map +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return map;
}

HPDF_STATUS replace_unicode_map(HPDF_Font font) {
  const auto map = static_cast<HPDF_Dict>(
      HPDF_Dict_GetItem(static_cast<HPDF_Dict>(font), "ToUnicode", HPDF_OCLASS_DICT));
  // A built-in font such as Courier has no ToUnicode entry and ends here, unchanged.
  if (map == nullptr || map->stream == nullptr) return HPDF_INVALID_FONT;
  // Writing appends to the stream, so the old map must go first or both would be saved.
  HPDF_MemStream_FreeData(map->stream);
  const std::string text = identity_unicode_map();
  return HPDF_Stream_Write(map->stream,
                           reinterpret_cast<const HPDF_BYTE*>(text.data()),
                           static_cast<HPDF_UINT>(text.size()));
}

}  // namespace guideprint::pdf
