#pragma once

#include <string>

namespace guideprint::pdf {

/// Reads the whole guide at `path` ("-": standard input) into `bytes`. Returns 0, or the errno
/// value of the failure (a missing file, a folder, no permission, a failed read).
int read_guide(const std::string& path, std::string& bytes);

}  // namespace guideprint::pdf
