#include "guide/dos_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "print/byte_scan.h"
#include "print/control_bytes.h"

namespace guideprint {

namespace {

/// Bytes that hold CRs are moved this far up before they are cleaned, so that copying sixteen
/// bytes at a time while dropping CRs never overwrites a byte not yet read.
constexpr std::size_t cleaning_gap = 16;

/// Copies the bytes from `in` to `end` to `out` one at a time, without their CRs. Returns the
/// end of the copy.
char* copy_bytes_without_carriage_returns(char* out, const char* in, const char* end) {
  for (; in < end; ++in) {
    *out = *in;
    out += *in != CR;
  }
  return out;
}

/// Copies `size` bytes from `in` to `out` without their CRs; `out` stands at least
/// `cleaning_gap` bytes before `in`. Returns the count copied. Sixteen bytes move at a time,
/// and the next step never waits for this one: a block without CR is stored whole; a block with
/// one CR (the common case, a line end) is stored whole and then, from the CR's place on,
/// overwritten by the bytes after the CR; a block with more CRs goes byte by byte.
std::size_t copy_without_carriage_returns(char* out, const char* in, std::size_t size) {
  char* const start = out;
  const char* const end = in + size;
#ifdef __SSE2__
  const __m128i carriage_return = _mm_set1_epi8(CR);
  while (end - in >= 33) {  // the second load reads up to 33 bytes ahead
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto found =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriage_return)));
    if ((found & (found - 1)) != 0) {
      out = copy_bytes_without_carriage_returns(out, in, in + 16);
      in += 16;
      continue;
    }
    const int before = __builtin_ctz(found | 0x10000u);  // 16 when the block holds no CR
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + before),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + before + 1)));
    out += 16 - (found != 0);
    in += 16;
  }
#endif
  out = copy_bytes_without_carriage_returns(out, in, end);
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::ptrdiff_t descriptor_source::read(char* buffer, std::size_t capacity) {
  for (;;) {
#ifdef _WIN32
    const int count = ::_read(descriptor_, buffer, static_cast<unsigned>(capacity));
#else
    const ssize_t count = ::read(descriptor_, buffer, capacity);
#endif
    if (count >= 0 || errno != EINTR) return count;
  }
}

std::ptrdiff_t memory_source::read(char* buffer, std::size_t capacity) {
  const std::size_t count = std::min({capacity, piece_, bytes_.size()});
  std::memcpy(buffer, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return static_cast<std::ptrdiff_t>(count);
}

bool dos_input::refill() {
  std::memmove(block_.data(), block_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  char* const fresh = block_.data() + end_;
  const std::ptrdiff_t count = source_.read(fresh, block_size - end_ - cleaning_gap);
  if (count < 0) {
    error_number_ = errno != 0 ? errno : EIO;
    return false;
  }
  auto size = static_cast<std::size_t>(count);
  if (size == 0) source_done_ = true;
  if (const void* mark = std::memchr(fresh, SUB, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - fresh);
    source_done_ = true;
  }
  // Most guides hold no CR at all: their bytes stay where they were read. Otherwise the bytes
  // from the first CR on move up by the gap that dropping CRs sixteen bytes at a time needs.
  if (auto* first_cr = static_cast<char*>(std::memchr(fresh, CR, size))) {
    const auto before = static_cast<std::size_t>(first_cr - fresh);
    std::memmove(first_cr + cleaning_gap, first_cr, size - before);
    size = before + copy_without_carriage_returns(first_cr, first_cr + cleaning_gap, size - before);
  }
  end_ += size;
  return true;
}

read_status dos_input::read_line(std::string_view& line) {
  for (;;) {
    if (failed()) return read_status::error;
    const std::size_t available = end_ - start_;
    const char* const begin = block_.data() + start_;
    const std::size_t window = std::min(available, max_line_length);
    if (const std::size_t size = find_first_of(begin, window, LF); size < window) {
      line = {begin, size};
      start_ += size + 1;
      return read_status::line;
    }
    if (available >= max_line_length || (source_done_ && available > 0)) {
      line = {begin, window};
      start_ += window;
      return read_status::line;
    }
    if (source_done_) return read_status::end;
    if (!refill()) return read_status::error;
  }
}

}  // namespace guideprint
