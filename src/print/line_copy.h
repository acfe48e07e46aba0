#pragma once

#include <cstddef>

#include "print/vector_code.h"

#ifdef GUIDEPRINT_SSE2
#include <emmintrin.h>
#endif

#include "print/control_bytes.h"
#include "print/overstrike.h"
#include "print/slack.h"

namespace guideprint {

/// Copies a line of `size` bytes as it stands. Five sixteen-byte moves cover every line of
/// ordinary text whole, without a branch that depends on its length; longer lines take more
/// moves. Reads and stores up to 80 bytes past the line. Returns the end of the copy.
inline char* copy_bare(char* out, const char* in, std::size_t size) {
#ifdef GUIDEPRINT_SSE2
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
  return write_overstruck(out, {in, size}, text_look::bare);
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
  switch (look) {
    case text_look::bare: return write_line_end(copy_bare(out, in, size));
    case text_look::bold:
    case text_look::underline: return write_line_end(write_overstruck(out, {in, size}, look));
  }
  return out;
}

}  // namespace guideprint
