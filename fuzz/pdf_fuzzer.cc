// libFuzzer target for guideprint-pdf's whole path: the input's first byte chooses the
// encoding, the rest is decoded, converted with the structure collector and drawn into a sink
// that keeps nothing; it aborts when a property that must hold for every input does not (see
// pdf_properties.h), and the sanitizers find the rest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pdf_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const char* broken = guideprint::fuzzing::check_pdf_properties(input)) {
    std::fprintf(stderr, "property violated: %s\n", broken);
    std::abort();
  }
  return 0;
}
