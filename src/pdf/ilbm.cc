#include "pdf/ilbm.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace guideprint::pdf {

namespace {

/// The `count`-byte big-endian number at `at` of `bytes`, which holds it.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

/// What the BMHD chunk says of the BODY and its pixels.
struct bitmap_header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t masking = 0;      // 1: a mask plane follows each row's planes
  std::uint32_t compression = 0;  // 0: none, 1: ByteRun1
  std::uint32_t aspect_x = 0;
  std::uint32_t aspect_y = 0;
};

/// The bytes a BMHD chunk holds.
constexpr std::size_t bitmap_header_size = 20;

/// CAMG's flags for the Amiga's two modes that read bitplanes other than through the CMAP.
constexpr std::uint32_t hold_and_modify = 0x800;
constexpr std::uint32_t extra_half_brite = 0x80;

/// The chunks of an ILBM form that decoding reads, each whole, or what is wrong with them.
struct ilbm_chunks {
  std::optional<std::string_view> header;
  std::optional<std::string_view> colours;
  std::optional<std::string_view> body;  // may be cut short by the file's end
  std::uint32_t viewport_mode = 0;
  std::string problem;
};

/// The chunks of the ILBM `bytes`: a chunk that ends past the bytes is whole up to there for
/// the BODY only (its decoding tells whether that is enough), and a problem for any other.
ilbm_chunks chunks_of(std::string_view bytes) {
  ilbm_chunks found;
  const std::uint64_t form_end =
      std::min<std::uint64_t>(8 + std::uint64_t{big_endian(bytes, 4, 4)}, bytes.size());
  std::uint64_t at = 12;
  while (at + 8 <= form_end && !found.body) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint64_t size = big_endian(bytes, at + 4, 4);
    const std::uint64_t start = at + 8;
    const bool whole = start + size <= form_end;
    const std::string_view data = bytes.substr(start, whole ? size : form_end - start);
    if (id == "BODY") {
      found.body = data;
    } else if (!whole && (id == "BMHD" || id == "CMAP" || id == "CAMG")) {
      found.problem = "its " + std::string(id) + " chunk is cut short";
      return found;
    } else if (id == "BMHD") {
      found.header = data;
    } else if (id == "CMAP") {
      found.colours = data;
    } else if (id == "CAMG" && data.size() >= 4) {
      found.viewport_mode = big_endian(data, 0, 4);
    }
    at = start + size + (size & 1);
  }
  if (!found.header || found.header->size() < bitmap_header_size) {
    found.problem = "it has no BMHD chunk";
  } else if (!found.body) {
    found.problem = "it has no BODY chunk";
  }
  return found;
}

/// The BMHD chunk `header`, which holds bitmap_header_size bytes.
bitmap_header header_of(std::string_view header) {
  bitmap_header read;
  read.width = big_endian(header, 0, 2);
  read.height = big_endian(header, 2, 2);
  read.planes = big_endian(header, 8, 1);
  read.masking = big_endian(header, 9, 1);
  read.compression = big_endian(header, 10, 1);
  read.aspect_x = big_endian(header, 14, 1);
  read.aspect_y = big_endian(header, 15, 1);
  return read;
}

/// Reads the BODY's rows of plane bytes, unpacking ByteRun1 where it is packed. A run may go on
/// from one row into the next, as some programs write it.
class body_reader {
 public:
  body_reader(std::string_view body, bool packed) : body_(body), packed_(packed) {}

  /// Fills `count` bytes at `out`; false where the BODY ends first.
  bool fill(std::uint8_t* out, std::size_t count) {
    if (!packed_) {
      if (body_.size() - at_ < count) return false;
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(body_[at_ + i]);
      at_ += count;
      return true;
    }
    for (std::size_t filled = 0; filled < count;) {
      if (left_ == 0 && !start_run()) return false;
      const std::size_t take = std::min(left_, count - filled);
      for (std::size_t i = 0; i < take; ++i) {
        out[filled + i] = repeated_ ? byte_ : static_cast<std::uint8_t>(body_[at_ + i]);
      }
      if (!repeated_) at_ += take;
      left_ -= take;
      filled += take;
    }
    return true;
  }

 private:
  /// Reads the next run's control byte (and the byte a repeat repeats); false at the end.
  bool start_run() {
    for (;;) {
      if (at_ >= body_.size()) return false;
      const auto control = static_cast<std::int8_t>(body_[at_++]);
      if (control == -128) continue;  // no operation
      if (control >= 0) {
        repeated_ = false;
        left_ = static_cast<std::size_t>(control) + 1;
        if (body_.size() - at_ < left_) return false;
        return true;
      }
      if (at_ >= body_.size()) return false;
      repeated_ = true;
      byte_ = static_cast<std::uint8_t>(body_[at_++]);
      left_ = static_cast<std::size_t>(1 - control);
      return true;
    }
  }

  std::string_view body_;
  bool packed_;
  std::size_t at_ = 0;
  std::size_t left_ = 0;  // of the run begun
  bool repeated_ = false;
  std::uint8_t byte_ = 0;
};

using colour = std::array<std::uint8_t, 3>;

/// The CMAP's colours, with EHB's darker half after them: each of the first 32 at half its
/// brightness. Without a CMAP, a grey ramp over the planes' values.
std::vector<colour> palette_of(const ilbm_chunks& chunks, const bitmap_header& header) {
  std::vector<colour> palette;
  if (chunks.colours) {
    const std::string_view bytes = *chunks.colours;
    for (std::size_t at = 0; at + 3 <= bytes.size() && palette.size() < 256; at += 3) {
      palette.push_back({static_cast<std::uint8_t>(bytes[at]),
                         static_cast<std::uint8_t>(bytes[at + 1]),
                         static_cast<std::uint8_t>(bytes[at + 2])});
    }
  } else {
    const std::uint32_t levels = (1u << std::min<std::uint32_t>(header.planes, 8)) - 1;
    for (std::uint32_t value = 0; value <= levels; ++value) {
      const auto grey = static_cast<std::uint8_t>(levels == 0 ? 0 : value * 255 / levels);
      palette.push_back({grey, grey, grey});
    }
  }
  if ((chunks.viewport_mode & extra_half_brite) && !(chunks.viewport_mode & hold_and_modify)) {
    palette.resize(32, colour{0, 0, 0});
    for (std::size_t i = 0; i < 32; ++i) {
      palette.push_back({static_cast<std::uint8_t>(palette[i][0] >> 1),
                         static_cast<std::uint8_t>(palette[i][1] >> 1),
                         static_cast<std::uint8_t>(palette[i][2] >> 1)});
    }
  }
  return palette;
}

/// The value of each pixel of a row, bit p of it from plane p of `planes` (rows of
/// `row_bytes`, the first pixel in each byte's highest bit).
void gather_values(const std::vector<std::uint8_t>& planes,
                   std::size_t plane_count,
                   std::size_t row_bytes,
                   std::vector<std::uint32_t>& values) {
  for (std::size_t x = 0; x < values.size(); ++x) {
    std::uint32_t value = 0;
    const std::size_t byte = x >> 3;
    const unsigned shift = 7 - static_cast<unsigned>(x & 7);
    for (std::size_t plane = 0; plane < plane_count; ++plane) {
      value |= static_cast<std::uint32_t>((planes[plane * row_bytes + byte] >> shift) & 1) << plane;
    }
    values[x] = value;
  }
}

/// Writes a row of pixel `values` as RGB at `out`: through `palette`, or held and modified
/// (HAM, `ham_bits` of colour in each value, each row starting from colour 0), or, for 24 and
/// 32 planes, red, green and blue in the low three bytes. An index past the palette is black.
void colour_row(const std::vector<std::uint32_t>& values,
                const std::vector<colour>& palette,
                std::uint32_t planes,
                unsigned ham_bits,
                std::uint8_t* out) {
  const colour black{0, 0, 0};
  const auto entry = [&](std::uint32_t index) -> const colour& {
    return index < palette.size() ? palette[index] : black;
  };
  colour held = entry(0);
  for (const std::uint32_t value : values) {
    colour pixel;
    if (planes > 8) {
      pixel = {static_cast<std::uint8_t>(value),
               static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value >> 16)};
    } else if (ham_bits == 0) {
      pixel = entry(value);
    } else {
      const std::uint32_t level = value & ((1u << ham_bits) - 1);
      const std::uint32_t control = value >> ham_bits;
      // The new level in the component's top bits, repeated below them to reach 255.
      const auto scaled = static_cast<std::uint8_t>(level * 255 / ((1u << ham_bits) - 1));
      pixel = held;
      if (control == 0) pixel = entry(level);
      if (control == 1) pixel[2] = scaled;
      if (control == 2) pixel[0] = scaled;
      if (control == 3) pixel[1] = scaled;
    }
    held = pixel;
    *out++ = pixel[0];
    *out++ = pixel[1];
    *out++ = pixel[2];
  }
}

/// The problem with a BMHD that says what cannot be drawn, or none.
std::optional<std::string> header_problem(const bitmap_header& header) {
  if (header.width == 0 || header.height == 0) return "its BMHD says it has no pixels";
  if (!decodable_size(header.width, header.height)) return too_large(header.width, header.height);
  if (header.compression > 1) {
    return "its BODY is packed a way it does not know (" + std::to_string(header.compression) + ")";
  }
  const std::uint32_t planes = header.planes;
  if (planes == 0 || (planes > 8 && planes != 24 && planes != 32)) {
    return "it has " + std::to_string(planes) + " bitplanes";
  }
  return std::nullopt;
}

}  // namespace

picture_result decode_ilbm(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "FORM" || bytes.substr(8, 4) != "ILBM") {
    return picture_problem("it is no IFF ILBM");
  }
  const ilbm_chunks chunks = chunks_of(bytes);
  if (!chunks.problem.empty()) return picture_problem(chunks.problem);
  const bitmap_header header = header_of(*chunks.header);
  if (const auto problem = header_problem(header)) return picture_problem(*problem);
  const bool ham =
      (chunks.viewport_mode & hold_and_modify) && header.planes >= 3 && header.planes <= 8;
  const unsigned ham_bits = ham ? header.planes - 2 : 0;
  const std::vector<colour> palette = palette_of(chunks, header);
  rgb_picture picture;
  picture.width = header.width;
  picture.height = header.height;
  if (header.aspect_x != 0 && header.aspect_y != 0) {
    picture.aspect_x = header.aspect_x;
    picture.aspect_y = header.aspect_y;
  }
  picture.rgb.resize(std::size_t{header.width} * header.height * 3);
  const std::size_t row_bytes = (std::size_t{header.width} + 15) / 16 * 2;
  const std::size_t plane_rows = header.planes + (header.masking == 1 ? 1 : 0);
  std::vector<std::uint8_t> planes(plane_rows * row_bytes);
  std::vector<std::uint32_t> values(header.width);
  body_reader body(*chunks.body, header.compression == 1);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    if (!body.fill(planes.data(), planes.size())) {
      return picture_problem("its BODY ends at row " + std::to_string(y) + " of " +
                             std::to_string(header.height));
    }
    gather_values(planes, header.planes, row_bytes, values);
    colour_row(values,
               palette,
               header.planes,
               ham_bits,
               picture.rgb.data() + std::size_t{y} * header.width * 3);
  }
  return {std::move(picture), {}};
}

}  // namespace guideprint::pdf
