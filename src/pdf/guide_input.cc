/*
 * Opens a guide by path, or takes standard input for "-", and reads it through one growing buffer;
 * open must succeed before either read, since both use the descriptor it stores.
 */
#include "pdf/guide_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "guide/dos_input.h"

namespace guideprint::pdf {

guide_file::~guide_file() {
  // Standard input is 0 and a guide never opened is -1; neither is closed here.
  if (descriptor_ > 0) ::close(descriptor_);
}

int guide_file::open(const std::string& path) {
  descriptor_ = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  if (::fstat(descriptor_, &status_) != 0) status_ = {};
  return 0;
}

int guide_file::read_all(std::string& bytes) {
  return read_start(bytes, SIZE_MAX);
}

int guide_file::read_start(std::string& bytes, std::size_t size) {
  descriptor_source source(descriptor_);
  std::size_t got = 0;
  int error = 0;
  while (got < size) {
    // The buffer grows by doubling, from a megabyte, never past `size`.
    if (bytes.size() - got < 1 << 16 || bytes.size() == got) {
      bytes.resize(std::min(size, std::max<std::size_t>(1 << 20, 2 * bytes.size())));
    }
    const std::ptrdiff_t count = source.read(bytes.data() + got, bytes.size() - got);
    if (count < 0) error = errno;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  // Cuts off the part of the buffer that no read filled; after a failure the bytes read before it
  // stay.
  bytes.resize(got);
  return error;
}

}  // namespace guideprint::pdf
