#include "pdf/guide_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "guide/dos_input.h"

namespace guideprint::pdf {

int read_guide(const std::string& path, std::string& bytes) {
  const int descriptor = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return errno;
  descriptor_source source(descriptor);
  std::size_t size = 0;
  int error = 0;
  for (;;) {
    if (bytes.size() - size < 1 << 16)
      bytes.resize(std::max<std::size_t>(1 << 20, 2 * bytes.size()));
    const std::ptrdiff_t count = source.read(bytes.data() + size, bytes.size() - size);
    if (count < 0) error = errno;
    if (count <= 0) break;
    size += static_cast<std::size_t>(count);
  }
  bytes.resize(size);
  if (descriptor != 0) ::close(descriptor);
  return error;
}

}  // namespace guideprint::pdf
