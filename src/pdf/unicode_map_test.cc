#include "pdf/unicode_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/fonts.h"

namespace guideprint::pdf {
namespace {

/// The map read back as a reader of the PDF reads it: each code of its bfrange sections with
/// the letter it stands for. Sets `error` where the map breaks the reference's rules: a
/// section's count that is not its number of ranges or more than 100, a range whose first byte
/// changes, a cidrange section.
std::map<unsigned, unsigned> read_back(const std::string& map, std::string& error) {
  std::map<unsigned, unsigned> letters;
  std::istringstream in(map);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("cidrange") != line.npos) error = "a cidrange section";
    if (line.find("begincodespacerange") != line.npos && std::getline(in, line)) {
      // The text's codes are two bytes each: so must the code space be, all of them.
      char low[8] = {}, high[8] = {};
      if (std::sscanf(line.c_str(), "<%7[0-9A-Fa-f]> <%7[0-9A-Fa-f]>", low, high) != 2 ||
          std::string(low) != "0000" || std::string(high) != "FFFF") {
        error = "a code space other than two bytes: " + line;
      }
    }
    const std::size_t keyword = line.find(" beginbfrange");
    if (keyword == line.npos) continue;
    const unsigned count = std::stoul(line.substr(0, keyword));
    if (count > 100) error = "a section of " + std::to_string(count);
    unsigned ranges = 0;
    while (std::getline(in, line) && line != "endbfrange") {
      unsigned first = 0, last = 0, letter = 0;
      if (std::sscanf(line.c_str(), "<%4x> <%4x> <%4x>", &first, &last, &letter) != 3) {
        error = "a range that does not read: " + line;
        continue;
      }
      if (first >> 8 != last >> 8) error = "a range across its first byte: " + line;
      for (unsigned code = first; code <= last; ++code) letters[code] = letter + code - first;
      ++ranges;
    }
    if (ranges != count) error = "a section that counts " + std::to_string(count);
  }
  return letters;
}

// The map read back: every letter of the Basic Multilingual Plane its own code, none for the
// surrogates, in sections the reference allows.
TEST(IdentityUnicodeMap, ReadsBackAsEachLettersOwnCode) {
  std::string error;
  const std::map<unsigned, unsigned> letters = read_back(identity_unicode_map(), error);
  EXPECT_EQ("", error);
  EXPECT_EQ(0x10000u - 0x800u, letters.size());
  for (const unsigned code :
       {0x0020u, 0x0041u, 0x00E9u, 0x0401u, 0x03A9u, 0x20ACu, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu}) {
    ASSERT_EQ(1u, letters.count(code)) << std::hex << code;
    EXPECT_EQ(code, letters.at(code)) << std::hex << code;
  }
  EXPECT_EQ(0u, letters.count(0xD800)) << "a surrogate";
  EXPECT_EQ(0u, letters.count(0xDFFF)) << "a surrogate";
  EXPECT_NE(std::string::npos, identity_unicode_map().find("/CMapType 2 def"));
}

// In a PDF that libharu saves, the font's ToUnicode stream is the map above and no other.
TEST(ReplaceUnicodeMap, PutsTheMapInTheSavedFont) {
  const auto fonts = find_unicode_fonts();
  if (!fonts) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf(
      HPDF_New(nullptr, nullptr), HPDF_Free);
  ASSERT_NE(nullptr, pdf);
  ASSERT_EQ(HPDF_OK, HPDF_UseUTFEncodings(pdf.get()));
  const char* name = HPDF_LoadTTFontFromFile(pdf.get(), fonts->regular.c_str(), HPDF_TRUE);
  ASSERT_NE(nullptr, name);
  HPDF_Font font = HPDF_GetFont(pdf.get(), name, "UTF-8");
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(HPDF_OK, replace_unicode_map(font));
  HPDF_Page page = HPDF_AddPage(pdf.get());
  ASSERT_EQ(HPDF_OK, HPDF_Page_BeginText(page));
  ASSERT_EQ(HPDF_OK, HPDF_Page_SetFontAndSize(page, font, 10));
  ASSERT_EQ(HPDF_OK, HPDF_Page_ShowText(page, "\xD0\x81"));  // Ё
  ASSERT_EQ(HPDF_OK, HPDF_Page_EndText(page));
  ASSERT_EQ(HPDF_OK, HPDF_SaveToStream(pdf.get()));
  std::string saved(HPDF_GetStreamSize(pdf.get()), '\0');
  auto size = static_cast<HPDF_UINT32>(saved.size());
  HPDF_ReadFromStream(pdf.get(), reinterpret_cast<HPDF_BYTE*>(saved.data()), &size);
  saved.resize(size);
  EXPECT_NE(std::string::npos, saved.find(identity_unicode_map()));
  EXPECT_EQ(std::string::npos, saved.find("begincidrange"));
  EXPECT_EQ(HPDF_INVALID_FONT, replace_unicode_map(HPDF_GetFont(pdf.get(), "Courier", nullptr)));
}

}  // namespace
}  // namespace guideprint::pdf
