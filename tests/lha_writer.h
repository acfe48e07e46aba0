#pragma once

// LHA archives written for tests: stored (lh0) members at header level 0, each name's bytes as
// given, so that names in any encoding can be made.

#include <string>
#include <utility>
#include <vector>

namespace guideprint::test_support {

/// An LHA archive of `members`, each a name and its bytes, stored (a name that ends in "/" a
/// folder), ended by a zero byte.
std::string lha_archive(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace guideprint::test_support
