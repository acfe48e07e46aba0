#pragma once

// Pictures a guide links to: which kind a file is, told by its bytes alone, and its pixels as
// 8-bit RGB, one picture at a time, within a stated limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace guideprint::pdf {

/// The kinds of picture that are drawn.
enum class picture_kind { none, ilbm, png, jpeg, gif };

/// The kind of picture `bytes` start as: "FORM", a length and "ILBM"; PNG's signature; FF D8 FF;
/// "GIF87a" or "GIF89a". none for any other start, whatever the file's name.
picture_kind picture_kind_of(std::string_view bytes);

/// The kind's name as messages give it ("IFF ILBM", "PNG", "JPEG", "GIF").
std::string_view picture_kind_name(picture_kind kind);

/// The most pixels a picture may have to be decoded, so that its RGB takes at most 48 MiB.
inline constexpr std::uint64_t most_pixels = std::uint64_t{1} << 24;

/// A picture as rows of 8-bit RGB, top row first, and the shape of its pixels.
struct rgb_picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t aspect_x = 1;     // a pixel's width ...
  std::uint32_t aspect_y = 1;     // ... to its height
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
};

/// What decoding a picture gave: its pixels, or why there are none (the words after "not a
/// picture it can read: ").
struct picture_result {
  std::optional<rgb_picture> picture;
  std::string problem;
};

/// The picture result that says `problem`.
inline picture_result picture_problem(std::string problem) {
  return {std::nullopt, problem};
}

/// Whether a picture `width` by `height` may be decoded: neither side 0, at most most_pixels.
bool decodable_size(std::uint64_t width, std::uint64_t height);

/// The words for a picture too large to decode: "3000x9000 is more than 16777216 pixels".
std::string too_large(std::uint64_t width, std::uint64_t height);

/// Decodes `bytes` by their kind: the first frame of a GIF, a PNG's transparency on white.
/// Never reads past `bytes`; a damaged or truncated picture gives its problem.
picture_result decode_picture(std::string_view bytes);

}  // namespace guideprint::pdf
