// libFuzzer target: converts the input in both styles and aborts when a property that must
// hold for every input does not (see guide_properties.h); the sanitizers find the rest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "guide_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view guide(reinterpret_cast<const char*>(data), size);
  if (const char* broken = guideprint::fuzzing::check_guide_properties(guide)) {
    std::fprintf(stderr, "property violated: %s\n", broken);
    std::abort();
  }
  return 0;
}
