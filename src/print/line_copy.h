#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GUIDEPRINT_WIDE_CLASSIFY 1
#include <immintrin.h>
#endif

#include "print/control_bytes.h"
#include "print/overstrike.h"

namespace guideprint {

/// Bytes that the block copies may read past the end of their input and store past what they
/// report as written: they move sixteen bytes at a time, and look at 64 bytes at a time.
inline constexpr std::size_t line_copy_slack = 128;

/// What one copy of whole lines took and wrote.
struct line_copy {
  std::size_t consumed = 0;  // input bytes taken: whole lines, each with its LF
  std::size_t written = 0;   // output bytes written: the same lines, each LF as CR LF
  std::size_t lines = 0;     // lines taken
};

/// The masks of 64 bytes: bit i tells whether byte i is an LF, a CR, or one of the stop bytes.
struct byte_masks {
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t stops = 0;
};

/// Classifies the 64 bytes at `bytes` (all readable) against LF, CR and the stop bytes `a`, `b`.
inline byte_masks classify(const char* bytes, char a, char b) {
  byte_masks masks;
#ifdef __SSE2__
  const __m128i line_feed = _mm_set1_epi8(LF);
  const __m128i carriage_return = _mm_set1_epi8(CR);
  const __m128i wide_a = _mm_set1_epi8(a);
  const __m128i wide_b = _mm_set1_epi8(b);
  for (int part = 0; part < 4; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto line_feeds =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
    const auto carriage_returns =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriage_return)));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, wide_a), _mm_cmpeq_epi8(block, wide_b))));
    masks.line_feeds |= static_cast<std::uint64_t>(line_feeds) << (16 * part);
    masks.carriage_returns |= static_cast<std::uint64_t>(carriage_returns) << (16 * part);
    masks.stops |= static_cast<std::uint64_t>(stops) << (16 * part);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (bytes[i] == LF) masks.line_feeds |= bit;
    if (bytes[i] == CR) masks.carriage_returns |= bit;
    if (bytes[i] == a || bytes[i] == b) masks.stops |= bit;
  }
#endif
  return masks;
}

#ifdef GUIDEPRINT_WIDE_CLASSIFY

/// Whether the processor compares 32 bytes at a time (AVX2), which x86-64 does not promise.
inline const bool processor_compares_wide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

/// As classify, with 32-byte compares. Only for code built for them, run where
/// processor_compares_wide.
__attribute__((target("avx2"))) inline byte_masks classify_wide(const char* bytes, char a, char b) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  const __m256i line_feed = _mm256_set1_epi8(LF);
  const __m256i carriage_return = _mm256_set1_epi8(CR);
  const __m256i wide_a = _mm256_set1_epi8(a);
  const __m256i wide_b = _mm256_set1_epi8(b);
  const auto join = [](int low_bits, int high_bits) {
    return static_cast<std::uint32_t>(low_bits) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(high_bits)) << 32;
  };
  byte_masks masks;
  masks.line_feeds = join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, line_feed)),
                          _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, line_feed)));
  masks.carriage_returns = join(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, carriage_return)),
                                _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, carriage_return)));
  masks.stops = join(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, wide_a),
                                                          _mm256_cmpeq_epi8(low, wide_b))),
                     _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, wide_a),
                                                          _mm256_cmpeq_epi8(high, wide_b))));
  return masks;
}

#endif

/// Copies a line of `size` bytes as it stands. Five sixteen-byte moves cover every line of
/// ordinary text whole, without a branch that depends on its length; longer lines take more
/// moves. Reads and stores up to 80 bytes past the line. Returns the end of the copy.
inline char* copy_bare(char* out, const char* in, std::size_t size) {
#ifdef __SSE2__
  for (std::size_t at = 0; at < 80; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
  for (std::size_t at = 80; at < size; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
  return out + size;
#else
  return write_looking(out, {in, size}, text_look::bare);
#endif
}

/// Writes a line end, CR LF, at `out`. Returns the end of it.
inline char* write_line_end(char* out) {
  out[0] = CR;
  out[1] = LF;
  return out + 2;
}

/// Writes a line of `size` bytes as `look` asks, then CR LF. Bare lines go by copy_bare, so
/// this may read and store line_copy_slack bytes past the line. Returns the end of the line.
inline char* copy_line(char* out, const char* in, std::size_t size, text_look look) {
  return write_line_end(look == text_look::bare
                            ? copy_bare(out, in, size)
                            : write_overstruck(out, {in, size}, look == text_look::bold));
}

}  // namespace guideprint
