#include "print/dos_output.h"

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

#include "print/control_bytes.h"

namespace guideprint {

namespace {

constexpr char spaces[] = "                                                                ";
constexpr char line_ends[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

/// Copies `size` bytes from `in` to `out`, each LF as CR LF; may store up to 16 bytes past
/// what it returns as copied. Sixteen bytes move at a time: each step stores the block it
/// loaded, then advances by the whole block, or up to the first LF in it, which it writes as
/// CR LF.
std::size_t copy_with_line_ends(char* out, const char* in, std::size_t size) {
  char* const start = out;
  const char* const end = in + size;
#ifdef __SSE2__
  const __m128i line_feed = _mm_set1_epi8(LF);
  while (end - in >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
    if (found == 0) {
      in += 16;
      out += 16;
    } else {
      const int before = __builtin_ctz(found);
      in += before + 1;
      out += before;
      *out++ = CR;
      *out++ = LF;
    }
  }
#endif
  for (; in < end; ++in) {
    if (*in == LF) *out++ = CR;
    *out++ = *in;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

int descriptor_sink::write(const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    const int written = ::_write(descriptor_, data, chunk);
#else
    const ssize_t written = ::write(descriptor_, data, size);
#endif
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int string_sink::write(const char* data, std::size_t size) {
  bytes.append(data, size);
  return 0;
}

void dos_output::append(const char* data, std::size_t size) {
  if (failed()) return;
  while (size > 0) {
    if (used_ == block_.size() && !flush()) return;
    const std::size_t count = std::min(size, block_.size() - used_);
    std::memcpy(block_.data() + used_, data, count);
    used_ += count;
    data += count;
    size -= count;
  }
}

void dos_output::write(std::string_view text) {
  while (!text.empty() && !failed()) {
    // Every byte may be an LF and take two bytes; copying may store up to 16 bytes ahead.
    const std::size_t room = block_.size() - used_;
    if (room < 2 * line_feed_slack) {
      flush();
      continue;
    }
    const std::size_t chunk = std::min(text.size(), (room - line_feed_slack) / 2);
    used_ += copy_with_line_ends(block_.data() + used_, text.data(), chunk);
    text.remove_prefix(chunk);
  }
}

void dos_output::write_spaces(std::size_t count) {
  while (count > 0) {
    const std::size_t chunk = std::min(count, sizeof spaces - 1);
    append(spaces, chunk);
    count -= chunk;
  }
}

void dos_output::write_line_ends(std::size_t count) {
  while (count > 0) {
    const std::size_t chunk = std::min(count, (sizeof line_ends - 1) / 2);
    append(line_ends, 2 * chunk);
    count -= chunk;
  }
}

bool dos_output::flush() {
  if (failed()) return false;
  if (used_ > 0) error_number_ = sink_.write(block_.data(), used_);
  used_ = 0;
  return !failed();
}

}  // namespace guideprint
