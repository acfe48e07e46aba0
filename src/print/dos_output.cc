/*
 * Collects output in a fixed block and hands it to a sink when the block is full, flushed or
 * closed. The first sink error is kept, and later appends and flushes then do nothing. Sinks
 * return 0 or an errno value, and the descriptor sink reaches the system through a replaceable
 * table of calls.
 */
#include "print/dos_output.h"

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

constexpr char spaces[] = "                                                                ";
constexpr char line_ends[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

std::ptrdiff_t system_write(int descriptor, const char* data, std::size_t size) {
#ifdef _WIN32
  // The count is an unsigned int and the result an int, so a request is capped at 1 GiB;
  // descriptor_sink::write loops for the rest.
  return ::_write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
  return ::write(descriptor, data, size);
#endif
}

int system_close(int descriptor) {
#ifdef _WIN32
  return ::_close(descriptor);
#else
  return ::close(descriptor);
#endif
}

}  // namespace

const output_calls system_output_calls = {system_write, system_close};

int descriptor_sink::write(const char* data, std::size_t size) {
  while (size > 0) {
    const std::ptrdiff_t written = calls_.write(descriptor_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing sets no errno and could repeat forever, so it counts as an I/O
    // error.
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int descriptor_sink::close() {
  return calls_.close(descriptor_) == 0 ? 0 : errno;
}

int string_sink::write(const char* data, std::size_t size) {
  bytes.append(data, size);
  return 0;
}

void dos_output::append(const char* data, std::size_t size) {
  if (failed()) return;
  while (size > 0) {
    // A full block is flushed only once more bytes arrive, so the last block waits for flush() or
    // close().
    if (used_ == block_size && !flush()) return;
    const std::size_t count = std::min(size, block_size - used_);
    std::memcpy(block_.get() + used_, data, count);
    used_ += count;
    data += count;
    size -= count;
  }
}

void dos_output::write(std::string_view text) {
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), LF, text.size());
    if (found == nullptr) {
      put(text.data(), text.size());
      return;
    }
    const auto before = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    put(text.data(), before);
    end_line();
    text.remove_prefix(before + 1);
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
    // Counted in CR LF pairs, without the terminating NUL: a count of 3 appends 6 bytes.
    const std::size_t chunk = std::min(count, (sizeof line_ends - 1) / 2);
    append(line_ends, 2 * chunk);
    count -= chunk;
  }
}

bool dos_output::flush() {
  if (failed()) return false;
  if (used_ > 0) {
    // Counted before the write, so a failed attempt also counts as output in close().
    handed_ += used_;
    error_number_ = sink_.write(block_.get(), used_);
  }
  used_ = 0;
  return !failed();
}

bool dos_output::close() {
  flush();
  const int closed = sink_.close();
  // An earlier write error wins over the close error. EBADF is ignored if no bytes were ever
  // handed over: empty output to a closed descriptor loses nothing.
  if (!failed() && closed != 0 && (closed != EBADF || handed_ != 0)) error_number_ = closed;
  return !failed();
}

}  // namespace guideprint
