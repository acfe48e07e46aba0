#include "netpbm_tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "run_program.h"

namespace guideprint::test_support {

std::string filtered(const std::string& command, const std::string& bytes) {
  const std::string in = temporary_path("netpbm-in");
  const std::string out = temporary_path("netpbm-out");
  std::ofstream(in, std::ios::binary) << bytes;
  const std::string line = "(" + command + ") < " + in + " > " + out + " 2>/dev/null";
  const int status = std::system(line.c_str());
  std::ifstream read(out, std::ios::binary);
  std::string result{std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>()};
  std::remove(in.c_str());
  std::remove(out.c_str());
  return status == 0 ? result : std::string();
}

std::vector<std::uint8_t> ppm_pixels(const std::string& ppm) {
  // Past the magic number, the width, the height and the maximum, and the one blank after it.
  std::size_t at = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
  }
  if (at + 1 >= ppm.size()) return {};
  return {ppm.begin() + static_cast<std::ptrdiff_t>(at + 1), ppm.end()};
}

}  // namespace guideprint::test_support
