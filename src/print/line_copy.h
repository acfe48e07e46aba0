#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "print/control_bytes.h"
#include "print/overstrike.h"

namespace guideprint {

/// Bytes that the line copies may store past what they report as written: they move sixteen
/// bytes at a time. (They read as far past their input: see scan_slack.)
inline constexpr std::size_t line_copy_slack = 128;

/// What one copy of whole lines took and wrote.
struct line_copy {
  std::size_t consumed = 0;  // input bytes taken: whole lines, each with its LF
  std::size_t written = 0;   // output bytes written: the same lines, each LF as CR LF
  std::size_t lines = 0;     // lines taken
};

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
