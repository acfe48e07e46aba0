#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace guideprint {

/// The position of the first byte of `bytes[0, size)` that is `a`, `b` or `c`, or `size` when
/// there is none. Sixteen bytes are compared at a time; nothing past `size` is read.
inline std::size_t find_any(const char* bytes, std::size_t size, char a, char b, char c) {
  std::size_t at = 0;
#ifdef __SSE2__
  const __m128i wide_a = _mm_set1_epi8(a);
  const __m128i wide_b = _mm_set1_epi8(b);
  const __m128i wide_c = _mm_set1_epi8(c);
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, wide_a), _mm_cmpeq_epi8(block, wide_b)),
                     _mm_cmpeq_epi8(block, wide_c));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
      return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#endif
  for (; at < size; ++at) {
    if (bytes[at] == a || bytes[at] == b || bytes[at] == c) return at;
  }
  return size;
}

/// The position of the first byte of `bytes[0, size)` that is `a` or `b`, or `size`.
inline std::size_t find_either(const char* bytes, std::size_t size, char a, char b) {
  return find_any(bytes, size, a, b, b);
}

}  // namespace guideprint
