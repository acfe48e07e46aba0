#pragma once

// Pictures made and read back by netpbm's tools in tests: a shell pipeline run on bytes, and
// the pixels of the PPMs they write.

#include <cstdint>
#include <string>
#include <vector>

namespace guideprint::test_support {

/// Runs the shell command `command` (a pipeline too) with `bytes` on its standard input; its
/// output, or empty where it failed.
std::string filtered(const std::string& command, const std::string& bytes);

/// The RGB bytes of the PPM `ppm` (P6, maxval 255); empty where it holds no pixels.
std::vector<std::uint8_t> ppm_pixels(const std::string& ppm);

}  // namespace guideprint::test_support
