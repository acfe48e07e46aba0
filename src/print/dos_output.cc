#include "print/dos_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "print/control_bytes.h"

namespace guideprint {

namespace {

constexpr char spaces[] = "                                                                ";
constexpr char line_ends[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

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

int byte_sink::write_spans(const byte_span* spans, std::size_t count) {
  for (std::size_t span = 0; span < count; ++span) {
    if (const int error = write(spans[span].data, spans[span].size); error != 0) return error;
  }
  return 0;
}

int descriptor_sink::write_spans(const byte_span* spans, std::size_t count) {
#ifdef _WIN32
  return byte_sink::write_spans(spans, count);
#else
  constexpr std::size_t most = 128;
  std::array<iovec, most> vectors;
  while (count > 0) {
    const std::size_t taken = std::min(count, most);
    for (std::size_t span = 0; span < taken; ++span) {
      vectors[span] = {const_cast<char*>(spans[span].data), spans[span].size};
    }
    iovec* next = vectors.data();
    std::size_t left = taken;
    while (left > 0) {
      const ssize_t written = ::writev(descriptor_, next, static_cast<int>(left));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (written == 0) return EIO;
      // A short write: skip what went out, in whole vectors and then within one.
      auto done = static_cast<std::size_t>(written);
      while (left > 0 && done >= next->iov_len) {
        done -= next->iov_len;
        ++next;
        --left;
      }
      if (left > 0) {
        next->iov_base = static_cast<char*>(next->iov_base) + done;
        next->iov_len -= done;
      }
    }
    spans += taken;
    count -= taken;
  }
  return 0;
#endif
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
    const std::size_t chunk = std::min(count, (sizeof line_ends - 1) / 2);
    append(line_ends, 2 * chunk);
    count -= chunk;
  }
}

void dos_output::write_borrowed(const char* data, std::size_t size) {
#ifdef _WIN32
  // No gathering write for ordinary handles: one write call a span would cost more than a copy.
  put(data, size);
#else
  if (failed()) return;
  // Room for a part of the block, the borrowed bytes, and the part of the block after them.
  if (span_count_ + 3 > spans_.size() && !flush()) return;
  if (used_ > spanned_) {
    spans_[span_count_++] = {block_.data() + spanned_, used_ - spanned_};
    spanned_ = used_;
  }
  spans_[span_count_++] = {data, size};
#endif
}

bool dos_output::flush() {
  if (failed()) return false;
  if (span_count_ > 0) {
    if (used_ > spanned_) spans_[span_count_++] = {block_.data() + spanned_, used_ - spanned_};
    error_number_ = sink_.write_spans(spans_.data(), span_count_);
  } else if (used_ > 0) {
    error_number_ = sink_.write(block_.data(), used_);
  }
  used_ = 0;
  spanned_ = 0;
  span_count_ = 0;
  return !failed();
}

}  // namespace guideprint
