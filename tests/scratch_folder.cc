/*
 * Makes a uniquely named folder, fills and lists it, and removes the whole tree on destruction.
 * `path` stays empty if the folder could not be made, and the destructor then removes nothing.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace guideprint::test_support {

scratch_folder::scratch_folder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
}

scratch_folder::~scratch_folder() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string scratch_folder::add(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path where = file(name);
  std::filesystem::create_directories(where.parent_path());
  // The temporary stream closes as this statement ends, before the path is returned.
  std::ofstream(where, std::ios::binary) << bytes;
  return where.string();
}

std::vector<std::string> scratch_folder::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    found.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace guideprint::test_support
