#include "pdf/guide_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "guide/commands.h"
#include "guide/dos_input.h"
#include "pdf/pictures.h"

namespace guideprint::pdf {

bool same_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

guide_file::~guide_file() {
  if (descriptor_ > 0) ::close(descriptor_);
}

int guide_file::open(const std::string& path) {
  descriptor_ = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  if (::fstat(descriptor_, &status_) != 0) status_ = {};
  return 0;
}

void guide_file::adopt(int descriptor, const struct stat& status) {
  if (descriptor_ > 0) ::close(descriptor_);
  descriptor_ = descriptor;
  status_ = status;
}

int guide_file::read_all(std::string& bytes) {
  const int error = read_start(bytes, SIZE_MAX);
  bytes.shrink_to_fit();
  return error;
}

int guide_file::read_start(std::string& bytes, std::size_t size) {
  descriptor_source source(descriptor_);
  // A regular file's length is known: room for it and one byte more, to see the end at once.
  std::size_t room = 1 << 16;
  if (S_ISREG(status_.st_mode) && status_.st_size > 0) {
    room = static_cast<std::size_t>(status_.st_size) + 1;
  }
  bytes.clear();
  std::size_t got = 0;
  int error = 0;
  while (got < size) {
    if (bytes.size() == got) {
      bytes.resize(std::min(size, std::max(room, 2 * bytes.size())));
    }
    const std::ptrdiff_t count = source.read(bytes.data() + got, bytes.size() - got);
    if (count < 0) error = errno;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  return error;
}

namespace {

/// Whether `byte` is a control byte that text does not hold: any below space but tab, LF, FF,
/// CR and ESC, and DEL.
bool is_stray_control(unsigned char byte) {
  if (byte == 0x7F) return true;
  if (byte >= 0x20) return false;
  return byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r' && byte != 0x1B;
}

/// The stray control bytes of `bytes`.
std::size_t stray_controls(std::string_view bytes) {
  return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    return is_stray_control(static_cast<unsigned char>(c));
  }));
}

/// The most a text is read by at a time, so that what is not text is found before much of it
/// is held.
constexpr std::size_t text_piece = 1 << 20;

}  // namespace

int guide_file::read_text(std::string& bytes) {
  descriptor_source source(descriptor_);
  bytes.clear();
  std::size_t got = 0, strays = 0;
  for (;;) {
    if (bytes.size() - got < text_piece / 2) {
      bytes.resize(std::max(got + text_piece, std::min(2 * bytes.size(), got + 64 * text_piece)));
    }
    const std::ptrdiff_t count =
        source.read(bytes.data() + got, std::min(bytes.size() - got, text_piece));
    if (count < 0) {
      const int error = errno;
      bytes.clear();
      return error;
    }
    if (count == 0) break;
    const std::string_view fresh(bytes.data() + got, static_cast<std::size_t>(count));
    got += fresh.size();
    strays += stray_controls(fresh);
    if (fresh.find('\0') != fresh.npos || (got >= kind_sample && strays * 100 > got)) {
      bytes.clear();
      bytes.shrink_to_fit();
      return EILSEQ;
    }
  }
  bytes.resize(got);
  bytes.shrink_to_fit();
  return 0;
}

namespace {

/// Whether `start` opens as a guide does: its first line that is not empty is "@database", in
/// any case, after a UTF-8 byte-order mark.
bool opens_as_guide(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  return first != start.npos && starts_with_command(start.substr(first), "@database");
}

}  // namespace

file_kind kind_of(std::string_view start) {
  start = start.substr(0, kind_sample);
  if (picture_kind_of(start) != picture_kind::none) return file_kind::picture;
  if (opens_as_guide(start)) return file_kind::guide;
  if (start.find('\0') != start.npos) return file_kind::other;
  return stray_controls(start) * 100 <= start.size() ? file_kind::text : file_kind::other;
}

}  // namespace guideprint::pdf
