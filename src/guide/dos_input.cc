#include "guide/dos_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "print/control_bytes.h"

namespace guideprint {

namespace {

/// Drops every CR from `size` bytes at `bytes`, in place. Returns the new size.
std::size_t drop_carriage_returns(char* bytes, std::size_t size) {
  char* const end = bytes + size;
  char* out = static_cast<char*>(std::memchr(bytes, CR, size));
  if (out == nullptr) return size;
  for (char* in = out + 1; in < end;) {
    char* next = static_cast<char*>(std::memchr(in, CR, static_cast<std::size_t>(end - in)));
    if (next == nullptr) next = end;
    std::memmove(out, in, static_cast<std::size_t>(next - in));
    out += next - in;
    in = next + 1;
  }
  return static_cast<std::size_t>(out - bytes);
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
  const std::ptrdiff_t count = source_.read(fresh, block_.size() - end_);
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
  end_ += drop_carriage_returns(fresh, size);
  return true;
}

read_status dos_input::read_line(std::string_view& line) {
  for (;;) {
    if (failed()) return read_status::error;
    const std::size_t available = end_ - start_;
    const char* const begin = block_.data() + start_;
    const std::size_t window = std::min(available, max_line_length);
    if (const void* found = std::memchr(begin, LF, window)) {
      const auto size = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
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
