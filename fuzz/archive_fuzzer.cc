// libFuzzer target for the archives guideprint-pdf binds: the input is read as an LHA archive
// (by libarchive, its names read as their writers meant them) and made a package; it aborts
// when a property that must hold for every input does not (see archive_properties.h), and the
// sanitizers find the rest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "archive_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const char* broken = guideprint::fuzzing::check_archive_properties(input)) {
    std::fprintf(stderr, "property violated: %s\n", broken);
    std::abort();
  }
  return 0;
}
