#pragma once

#include <cstddef>
#include <cstdint>

#include "print/vector_code.h"

#ifdef GUIDEPRINT_SSE2
#include <emmintrin.h>
#endif
#ifdef GUIDEPRINT_X86_64
#include <immintrin.h>
#endif

#include "print/control_bytes.h"
#include "print/slack.h"

namespace guideprint {

/// The position of the first byte of `bytes[0, size)` that equals one of `wanted`, or `size`
/// when there is none. Sixteen bytes are compared at a time; nothing past `size` is read. Short
/// searches inline cost less than a library call.
template <typename... Bytes>
inline std::size_t find_first_of(const char* bytes, std::size_t size, Bytes... wanted) {
  std::size_t at = 0;
#ifdef GUIDEPRINT_SSE2
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(wanted)))), ...);
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
      return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#endif
  for (; at < size; ++at) {
    if (((bytes[at] == wanted) || ...)) return at;
  }
  return size;
}

/// As find_first_of, but comparing whole 32-byte blocks only: it may read up to 31 bytes past
/// `size`, which must be readable. Short searches need no byte-by-byte tail, and most end in
/// the first block.
template <typename... Bytes>
inline std::size_t find_first_of_padded(const char* bytes, std::size_t size, Bytes... wanted) {
#ifdef GUIDEPRINT_SSE2
  const auto hits = [&](const char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8(wanted)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  for (std::size_t at = 0; at < size; at += 32) {
    if (const unsigned mask = hits(bytes + at) | hits(bytes + at + 16) << 16) {
      const std::size_t found = at + static_cast<std::size_t>(__builtin_ctz(mask));
      return found < size ? found : size;
    }
  }
  return size;
#else
  return find_first_of(bytes, size, wanted...);
#endif
}

/// The masks of 64 bytes: bit i tells whether byte i is an LF, a CR, or one of the stop bytes.
struct byte_masks {
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t stops = 0;
};

/// Classifies the 64 bytes at `bytes` (all readable) against LF, CR and the stop bytes `a`, `b`.
inline byte_masks classify(const char* bytes, char a, char b) {
  byte_masks masks;
#ifdef GUIDEPRINT_SSE2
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

#ifdef GUIDEPRINT_X86_64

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

}  // namespace guideprint
