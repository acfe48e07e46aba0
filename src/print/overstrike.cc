#include "print/overstrike.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "print/control_bytes.h"
#include "print/vector_code.h"

#ifdef GUIDEPRINT_X86_64
#include <immintrin.h>
#endif

namespace guideprint {

namespace {

#ifdef GUIDEPRINT_X86_64

/// For each of the three 16-byte parts of a group of 48 output bytes: which character each byte
/// takes (0x80: none) and the fixed byte it takes instead. Output byte p of a group is character
/// p / 3, or BS (p % 3 == 1), or "_" for underline (p % 3 == 0).
struct overstrike_pattern {
  alignas(16) char picks[3][16];
  alignas(16) char fixed[3][16];
};

constexpr overstrike_pattern make_pattern(bool bold) {
  overstrike_pattern pattern{};
  for (int p = 0; p < 48; ++p) {
    const bool from_text = p % 3 == 2 || (p % 3 == 0 && bold);
    pattern.picks[p / 16][p % 16] = from_text ? static_cast<char>(p / 3) : static_cast<char>(0x80);
    pattern.fixed[p / 16][p % 16] = from_text ? 0 : p % 3 == 1 ? BS : '_';
  }
  return pattern;
}

constexpr overstrike_pattern bold_pattern = make_pattern(true);
constexpr overstrike_pattern underline_pattern = make_pattern(false);

/// Overstrikes 16 characters at a time with byte shuffles, which x86 processors have had since
/// 2006 (SSSE3) but x86-64 does not promise: used only where the processor reports them.
/// `size` is a multiple of 16.
__attribute__((target("ssse3"))) void overstrike_by_sixteen(char* out,
                                                            const char* in,
                                                            std::size_t size,
                                                            const overstrike_pattern& pattern) {
  __m128i pick[3], constant[3];
  for (int part = 0; part < 3; ++part) {
    pick[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.picks[part]));
    constant[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.fixed[part]));
  }
  for (std::size_t done = 0; done < size; done += 16, out += 48) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    for (int part = 0; part < 3; ++part) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part),
                       _mm_or_si128(_mm_shuffle_epi8(text, pick[part]), constant[part]));
    }
  }
}

const bool processor_shuffles_bytes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

#endif

/// Overstrikes one character at `out`, bold (c BS c) or underlined ("_" BS c); on
/// little-endian processors as one four-byte word whose fourth byte the next character
/// overwrites (hence overstrike_slack). Returns the end of the three bytes.
template <bool bold>
char* overstrike_one(char* out, char c) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    const std::uint32_t word =
        (bold ? byte : std::uint32_t{'_'}) | std::uint32_t{BS} << 8 | byte << 16;
    std::memcpy(out, &word, sizeof word);
  } else {
    out[0] = bold ? c : '_';
    out[1] = BS;
    out[2] = c;
  }
  return out + 3;
}

/// Overstrikes `text`, bold (c BS c) or underlined ("_" BS c): 16 characters at a time where
/// the processor has byte shuffles, else one at a time, on little-endian processors as one
/// four-byte word whose fourth byte the next character overwrites (hence overstrike_slack).
template <bool bold>
char* overstrike(char* out, std::string_view text) {
#ifdef GUIDEPRINT_X86_64
  if (processor_shuffles_bytes) {
    // The last group takes the bytes after the text too; what it writes for them lies past the
    // end returned.
    overstrike_by_sixteen(out,
                          text.data(),
                          (text.size() + 15) & ~std::size_t{15},
                          bold ? bold_pattern : underline_pattern);
    return out + 3 * text.size();
  }
#endif
  for (const char c : text) out = overstrike_one<bold>(out, c);
  return out;
}

/// Writes each character of `text` as `look` asks, `gap` spaces after each one.
char* write_spaced(char* out, std::string_view text, text_look look, std::size_t gap) {
  for (const char c : text) {
    switch (look) {
      case text_look::bare: *out++ = c; break;
      case text_look::bold: out = overstrike_one<true>(out, c); break;
      case text_look::underline: out = overstrike_one<false>(out, c); break;
    }
    out = std::fill_n(out, gap, ' ');
  }
  return out;
}

}  // namespace

char* write_overstruck(char* out, std::string_view text, text_look look, std::size_t gap) {
  if (gap != 0) return write_spaced(out, text, look, gap);
  switch (look) {
    case text_look::bare:
      if (!text.empty()) std::memcpy(out, text.data(), text.size());
      return out + text.size();
    case text_look::bold: return overstrike<true>(out, text);
    case text_look::underline: return overstrike<false>(out, text);
  }
  return out;
}

}  // namespace guideprint
