#include "pdf/pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "pdf/ilbm.h"

#ifdef GUIDEPRINT_PNG
#include <png.h>
#endif
#ifdef GUIDEPRINT_JPEG
#include <jpeglib.h>
#endif
#ifdef GUIDEPRINT_GIF
#include <gif_lib.h>
#endif

namespace guideprint::pdf {

picture_kind picture_kind_of(std::string_view bytes) {
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "FORM" && bytes.substr(8, 4) == "ILBM") {
    return picture_kind::ilbm;
  }
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return picture_kind::png;
  if (bytes.starts_with("\xFF\xD8\xFF")) return picture_kind::jpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return picture_kind::gif;
  return picture_kind::none;
}

std::string_view picture_kind_name(picture_kind kind) {
  switch (kind) {
    case picture_kind::none: return "no picture";
    case picture_kind::ilbm: return "IFF ILBM";
    case picture_kind::png: return "PNG";
    case picture_kind::jpeg: return "JPEG";
    case picture_kind::gif: return "GIF";
  }
  return "no picture";
}

bool decodable_size(std::uint64_t width, std::uint64_t height) {
  return width != 0 && height != 0 && width <= most_pixels && height <= most_pixels &&
         width * height <= most_pixels;
}

std::string too_large(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height) + " is more than " +
         std::to_string(most_pixels) + " pixels";
}

namespace {

/// `picture`'s pixels made room for: width by height, 8-bit RGB.
[[maybe_unused]] void make_room(rgb_picture& picture, std::uint32_t width, std::uint32_t height) {
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(std::size_t{width} * height * 3, 0xFF);
}

/// `value` with `alpha` (of 255) over white, rounded.
[[maybe_unused]] std::uint8_t over_white(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

#ifdef GUIDEPRINT_PNG
/// A PNG by libpng's reading of whole images: any colour type, depth and interlace, read as
/// 8-bit RGBA and put on white.
picture_result decode_png(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return picture_problem(std::string("PNG: ") + image.message);
  }
  if (!decodable_size(image.width, image.height)) {
    png_image_free(&image);
    return picture_problem(too_large(image.width, image.height));
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(std::size_t{image.width} * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    const std::string problem = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return picture_problem(problem);
  }
  // Put on white in place, each pixel's three bytes over its four, so that only one picture's
  // room is held.
  const std::size_t count = rgba.size() / 4;
  for (std::size_t pixel = 0; pixel < count; ++pixel) {
    const unsigned alpha = rgba[pixel * 4 + 3];
    for (std::size_t channel = 0; channel < 3; ++channel) {
      rgba[pixel * 3 + channel] = over_white(rgba[pixel * 4 + channel], alpha);
    }
  }
  rgba.resize(count * 3);
  rgb_picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb = std::move(rgba);
  return {std::move(picture), {}};
}
#endif

#ifdef GUIDEPRINT_JPEG
/// libjpeg's error handler jumps back here with its message, so that no failure ends the run.
struct jpeg_failure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr decoder) {
  auto* failure = reinterpret_cast<jpeg_failure*>(decoder->err);
  (*decoder->err->format_message)(decoder, failure->message);
  std::longjmp(failure->back, 1);
}

void ignore_jpeg_message(j_common_ptr) {}

/// Decodes the JPEG `bytes` into `picture`, which the caller holds, so that no object here
/// needs destroying when libjpeg's error jumps back; its problem, or empty.
std::string decode_jpeg_into(std::string_view bytes, rgb_picture& picture) {
  jpeg_decompress_struct decoder;
  jpeg_failure failure;
  decoder.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  failure.manager.output_message = ignore_jpeg_message;
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&decoder);
    return std::string("JPEG: ") + failure.message;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder,
               reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&decoder, TRUE);
  if (!decodable_size(decoder.image_width, decoder.image_height)) {
    const std::string problem = too_large(decoder.image_width, decoder.image_height);
    jpeg_destroy_decompress(&decoder);
    return problem;
  }
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  make_room(picture, decoder.output_width, decoder.output_height);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW rows[1] = {picture.rgb.data() +
                        std::size_t{decoder.output_scanline} * decoder.output_width * 3};
    jpeg_read_scanlines(&decoder, rows, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return {};
}

/// A JPEG, baseline or progressive, grey or colour, by libjpeg.
picture_result decode_jpeg(std::string_view bytes) {
  rgb_picture picture;
  std::string problem = decode_jpeg_into(bytes, picture);
  if (!problem.empty()) return picture_problem(std::move(problem));
  return {std::move(picture), {}};
}
#endif

#ifdef GUIDEPRINT_GIF
/// The bytes of a GIF being read, for giflib's reading function.
struct gif_input {
  std::string_view bytes;
  std::size_t at = 0;
};

int read_gif_bytes(GifFileType* file, GifByteType* out, int count) {
  auto* input = static_cast<gif_input*>(file->UserData);
  const std::size_t take =
      std::min(input->bytes.size() - input->at, static_cast<std::size_t>(count));
  std::memcpy(out, input->bytes.data() + input->at, take);
  input->at += take;
  return static_cast<int>(take);
}

/// The problem giflib's `error` says.
std::string gif_problem(int error) {
  const char* words = GifErrorString(error);
  return std::string("GIF: ") + (words != nullptr ? words : "cannot be read");
}

/// The first frame of the GIF open as `file` put on its screen, white where it does not cover
/// it, its transparent colour white too.
picture_result first_frame(GifFileType* file) {
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(file, &record) == GIF_ERROR)
      return picture_problem(gif_problem(file->Error));
    if (record == TERMINATE_RECORD_TYPE) return picture_problem("GIF: it holds no frame");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
        return picture_problem(gif_problem(file->Error));
      while (block != nullptr) {
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1))
          transparent = block[4];
        if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
          return picture_problem(gif_problem(file->Error));
        code = 0;
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(file) == GIF_ERROR) return picture_problem(gif_problem(file->Error));
    const GifImageDesc& frame = file->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
    if (colours == nullptr) return picture_problem("GIF: it has no colour table");
    const auto screen_width =
        static_cast<std::uint32_t>(file->SWidth > 0 ? file->SWidth : frame.Width);
    const auto screen_height =
        static_cast<std::uint32_t>(file->SHeight > 0 ? file->SHeight : frame.Height);
    if (frame.Width <= 0 || frame.Height <= 0 || !decodable_size(frame.Width, frame.Height) ||
        !decodable_size(screen_width, screen_height)) {
      return picture_problem(too_large(screen_width, screen_height));
    }
    rgb_picture picture;
    make_room(picture, screen_width, screen_height);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // An interlaced frame's rows come in four passes: every 8th from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static constexpr int pass_start[] = {0, 4, 2, 1};
    static constexpr int pass_step[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? pass_start[pass] : 0;
      const int step = frame.Interlace ? pass_step[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(file, line.data(), frame.Width) == GIF_ERROR)
          return picture_problem(gif_problem(file->Error));
        const long screen_y = static_cast<long>(frame.Top) + y;
        if (screen_y < 0 || screen_y >= static_cast<long>(screen_height)) continue;
        for (int x = 0; x < frame.Width; ++x) {
          const long screen_x = static_cast<long>(frame.Left) + x;
          if (screen_x < 0 || screen_x >= static_cast<long>(screen_width)) continue;
          const int index = line[static_cast<std::size_t>(x)];
          if (index == transparent || index >= colours->ColorCount) continue;
          const GifColorType& colour = colours->Colors[index];
          std::uint8_t* out =
              picture.rgb.data() + (static_cast<std::size_t>(screen_y) * screen_width +
                                    static_cast<std::size_t>(screen_x)) *
                                       3;
          out[0] = colour.Red;
          out[1] = colour.Green;
          out[2] = colour.Blue;
        }
      }
    }
    return {std::move(picture), {}};
  }
}

/// A GIF's first frame, by giflib.
picture_result decode_gif(std::string_view bytes) {
  gif_input input{bytes, 0};
  int error = 0;
  GifFileType* file = DGifOpen(&input, read_gif_bytes, &error);
  if (file == nullptr) return picture_problem(gif_problem(error));
  picture_result result = first_frame(file);
  DGifCloseFile(file, &error);
  return result;
}
#endif

/// The problem of a kind this build cannot decode.
[[maybe_unused]] picture_result not_built(picture_kind kind) {
  return picture_problem(std::string(picture_kind_name(kind)) + " pictures are not built in");
}

}  // namespace

picture_result decode_picture(std::string_view bytes) {
  switch (picture_kind_of(bytes)) {
    case picture_kind::none: return picture_problem("it is no IFF ILBM, PNG, JPEG or GIF");
    case picture_kind::ilbm: return decode_ilbm(bytes);
#ifdef GUIDEPRINT_PNG
    case picture_kind::png: return decode_png(bytes);
#else
    case picture_kind::png: return not_built(picture_kind::png);
#endif
#ifdef GUIDEPRINT_JPEG
    case picture_kind::jpeg: return decode_jpeg(bytes);
#else
    case picture_kind::jpeg: return not_built(picture_kind::jpeg);
#endif
#ifdef GUIDEPRINT_GIF
    case picture_kind::gif: return decode_gif(bytes);
#else
    case picture_kind::gif: return not_built(picture_kind::gif);
#endif
  }
  return not_built(picture_kind::none);
}

}  // namespace guideprint::pdf
