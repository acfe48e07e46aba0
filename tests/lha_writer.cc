#include "lha_writer.h"

#include <cstdint>
#include <string_view>

namespace guideprint::test_support {

namespace {

/// LHA's CRC-16 of `bytes` (polynomial 0xA001, reflected, from 0).
std::uint16_t lha_crc(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

/// `value` as `count` little-endian bytes.
std::string little_endian(std::uint32_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

}  // namespace

std::string lha_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string archive;
  for (const auto& [name, bytes] : members) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // Method (a folder's for a name that ends in "/"), packed and unpacked sizes, DOS time,
    // attribute, level 0, the name, the CRC.
    const bool folder = !name.empty() && name.back() == '/';
    const std::string header = (folder ? "-lhd-" : "-lh0-") + little_endian(size, 4) +
                               little_endian(size, 4) + little_endian(0x5A210000, 4) +
                               (folder ? '\x10' : '\x20') + '\0' + static_cast<char>(name.size()) +
                               name + little_endian(lha_crc(bytes), 2);
    unsigned sum = 0;
    for (const char byte : header) sum += static_cast<unsigned char>(byte);
    archive += static_cast<char>(header.size());
    archive += static_cast<char>(sum & 0xFF);
    archive += header + bytes;
  }
  return archive + '\0';
}

}  // namespace guideprint::test_support
