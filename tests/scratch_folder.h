#pragma once

// A folder of a test's own under $TMPDIR (else /tmp), to write files into; removed, with all it
// holds, when the test ends.

#include <string>
#include <vector>

namespace guideprint::test_support {

class scratch_folder {
 public:
  /// Makes the folder, its name beginning with `prefix`.
  explicit scratch_folder(const std::string& prefix = "guideprint-test");
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  ~scratch_folder();

  /// The path of `name` in the folder.
  std::string file(const std::string& name) const { return path + "/" + name; }
  /// Writes `bytes` to `name` in the folder, making the folders its name holds. Returns its path.
  std::string add(const std::string& name, const std::string& bytes) const;
  /// The names in the folder, those beginning with "." included, in byte order.
  std::vector<std::string> names() const;

  std::string path;  // absolute
};

}  // namespace guideprint::test_support
