#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace guideprint {

/// The position of the first byte of `bytes[0, size)` that equals one of `wanted`, or `size`
/// when there is none. Sixteen bytes are compared at a time; nothing past `size` is read. Short
/// searches inline cost less than a library call.
template <typename... Bytes>
inline std::size_t find_first_of(const char* bytes, std::size_t size, Bytes... wanted) {
  std::size_t at = 0;
#ifdef __SSE2__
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
#ifdef __SSE2__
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

}  // namespace guideprint
