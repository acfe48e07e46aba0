#include "print/line_copy.h"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "print/byte_scan.h"
#include "print/control_bytes.h"
#include "print/overstrike.h"

namespace guideprint {

namespace {

#ifdef __SSE2__

/// The masks of 64 bytes: bit i tells whether byte i is an LF, or one of the stop bytes.
struct byte_masks {
  std::uint64_t line_feeds = 0;
  std::uint64_t stops = 0;
};

byte_masks classify(const char* bytes, char a, char b) {
  const __m128i line_feed = _mm_set1_epi8(LF);
  const __m128i wide_a = _mm_set1_epi8(a);
  const __m128i wide_b = _mm_set1_epi8(b);
  byte_masks masks;
  for (int part = 0; part < 4; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto line_feeds =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, wide_a), _mm_cmpeq_epi8(block, wide_b))));
    masks.line_feeds |= static_cast<std::uint64_t>(line_feeds) << (16 * part);
    masks.stops |= static_cast<std::uint64_t>(stops) << (16 * part);
  }
  return masks;
}

/// Copies a line of `size` bytes as it stands. Five sixteen-byte moves cover every line of
/// ordinary text whole, without a branch that depends on its length; longer lines take more
/// moves. Reads and stores up to 80 bytes past the line. Returns the end of the copy.
char* copy_bare(char* out, const char* in, std::size_t size) {
  for (std::size_t at = 0; at < 80; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
  for (std::size_t at = 80; at < size; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
  return out + size;
}

#endif

}  // namespace

line_copy copy_lines(const char* in,
                     std::size_t size,
                     char* out,
                     std::size_t max_lines,
                     std::size_t max_length,
                     char a,
                     char b,
                     text_look look) {
  line_copy done;
  if (max_lines == 0) return done;
#ifdef __SSE2__
  // Sixteen bytes at a time make masks of 64 bytes: the line ends, and the stop bytes. Each
  // line end before the first stop ends a line taken.
  for (std::size_t block = 0; block + 64 <= size; block += 64) {
    const auto [line_feeds, stops] = classify(in + block, a, b);
    std::uint64_t ends = stops == 0 ? line_feeds : line_feeds & ((stops & (0 - stops)) - 1);
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t end = block + static_cast<std::size_t>(__builtin_ctzll(ends));
      const std::size_t length = end - done.consumed;
      if (length > max_length) return done;
      const char* const line = in + done.consumed;
      char* text_end = look == text_look::bare
                           ? copy_bare(out + done.written, line, length)
                           : write_looking(out + done.written, {line, length}, look);
      *text_end++ = CR;
      *text_end++ = LF;
      done.written = static_cast<std::size_t>(text_end - out);
      done.consumed = end + 1;
      if (++done.lines == max_lines) return done;
    }
    if (stops != 0 || block + 64 - done.consumed > max_length) return done;
  }
#endif
  // The last bytes (all of them without SSE2), one line at a time.
  while (done.lines < max_lines) {
    const char* const line = in + done.consumed;
    const std::size_t window = std::min(size - done.consumed, max_length + 1);
    const std::size_t length = find_first_of(line, window, LF, a, b);
    if (length == window || line[length] != LF) break;
    char* text_end = write_looking(out + done.written, {line, length}, look);
    *text_end++ = CR;
    *text_end++ = LF;
    done.written = static_cast<std::size_t>(text_end - out);
    done.consumed += length + 1;
    ++done.lines;
  }
  return done;
}

}  // namespace guideprint
