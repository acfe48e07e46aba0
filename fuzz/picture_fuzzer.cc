// libFuzzer target for the pictures guideprint-pdf draws: the input is decoded as the file a
// link shows (IFF ILBM by the program's own decoder, PNG, JPEG and GIF by their libraries) and
// placed on a sheet; it aborts when a property that must hold for every input does not (see
// picture_properties.h), and the sanitizers find the rest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "picture_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const char* broken = guideprint::fuzzing::check_picture_properties(input)) {
    std::fprintf(stderr, "property violated: %s\n", broken);
    std::abort();
  }
  return 0;
}
