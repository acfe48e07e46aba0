/*
 * Turns a byte stream into lines of at most 159 characters, handed out as views into one fixed
 * block. read_line searches the bytes between start_ and end_; when they hold no complete line,
 * refill moves them to the front and reads more behind them. Lines with stray CRs take a slower
 * path that compacts them in place.
 */
#include "guide/dos_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "print/byte_scan.h"
#include "print/control_bytes.h"

namespace guideprint {

std::ptrdiff_t system_read(int descriptor, char* buffer, std::size_t capacity) {
#ifdef _WIN32
  return ::_read(descriptor, buffer, static_cast<unsigned>(capacity));
#else
  return ::read(descriptor, buffer, capacity);
#endif
}

std::ptrdiff_t descriptor_source::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const std::ptrdiff_t count = read_(descriptor_, buffer, capacity);
    // errno counts only after a negative result: a successful read may leave an old EINTR in it.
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
  // At most 158 bytes are left here, so the read below always has room; a capacity of 0 would look
  // like the end of the data.
  std::memmove(block_.data(), block_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  char* const fresh = block_.data() + end_;
  const std::ptrdiff_t count = source_.read(fresh, block_size - end_);
  if (count < 0) {
    // failed() takes 0 as no failure, so a source that leaves errno at 0 still needs a nonzero
    // code.
    error_number_ = errno != 0 ? errno : EIO;
    return false;
  }
  auto size = static_cast<std::size_t>(count);
  if (size == 0) source_done_ = true;
  if (const void* mark = std::memchr(fresh, SUB, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - fresh);
    source_done_ = true;
  }
  end_ += size;
  bytes_read_ += size;
  return true;
}

bool dos_input::take_cleaned_line(std::string_view& line) {
  char* const begin = block_.data() + start_;
  char* out = begin;
  std::size_t next = start_;
  bool ended = false;  // by an LF, or by the last character a line may hold
  bool cut = false;    // by the last character
  while (next < end_ && !ended) {
    const char c = block_[next++];
    if (c == CR) continue;
    if (c == LF) {
      ended = true;
    } else {
      *out++ = c;
      // Stopping at the 159th character leaves a following LF for the next call.
      ended = cut = static_cast<std::size_t>(out - begin) == max_line_length;
    }
  }
  const auto size = static_cast<std::size_t>(out - begin);
  // Without size > 0, lone CRs at the end would give an empty line.
  if (ended || (source_done_ && size > 0)) {
    line = {begin, size};
    line_cut_ = cut;
    start_ = next;
    return true;
  }
  // The bytes read end inside the line: its cleaned start stays, the rest comes with more.
  bytes_read_ -= end_ - (start_ + size);
  end_ = start_ + size;
  return false;
}

read_status dos_input::read_line(std::string_view& line) {
  for (;;) {
    if (failed()) return read_status::error;
    const std::size_t available = end_ - start_;
    const char* const begin = block_.data() + start_;
    const std::size_t window = std::min(available, max_line_length);
    const std::size_t size = find_first_of(begin, window, LF, CR);
    // The common cases: a line ending in LF or CR LF, with no other CR.
    if (size < window && begin[size] == LF) {
      line = {begin, size};
      line_cut_ = false;
      start_ += size + 1;
      return read_status::line;
    }
    // Checked against available, not window: after 158 characters the CR is at index 158 and its
    // LF at 159, just past the window.
    if (size < window && size + 1 < available && begin[size + 1] == LF) {
      line = {begin, size};
      line_cut_ = false;
      start_ += size + 2;
      return read_status::line;
    }
    if (size == window && (available >= max_line_length || (source_done_ && available > 0))) {
      line = {begin, window};
      line_cut_ = window == max_line_length;
      start_ += window;
      return read_status::line;
    }
    // A CR that is the last byte read also comes here; it is dropped, and its LF may follow after
    // refill.
    if (size < window && take_cleaned_line(line)) return read_status::line;
    if (source_done_) return read_status::end;
    if (!refill()) return read_status::error;
  }
}

}  // namespace guideprint
