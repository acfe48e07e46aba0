#pragma once

// The guide's macros as its viewer expands them: "@macro NAME "TEXT"" names a text that a use
// "@{NAME arg "two words"}" stands for, "$1" to "$9" its arguments. A node's macros win over the
// guide's, and any macro over a command of the same name. Expansion happens before a line is
// rendered, and is bounded: a macro that uses itself, or a chain that doubles at each step,
// leaves its line as written.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace guideprint {

/// Macros by name, their ASCII letters in any case; a later definition of a name replaces the
/// earlier.
class macro_table {
 public:
  /// Takes the definition on `line`, a line that begins with "@macro": its first word is the
  /// name, its text the quoted rest (quoted_argument). A line naming no macro defines none.
  void define(std::string_view line);
  /// The text of the macro `name`, or null.
  const std::string* find(std::string_view name) const;
  bool empty() const { return texts_.empty(); }
  void clear() { texts_.clear(); }

 private:
  std::unordered_map<std::string, std::string> texts_;
};

/// How deep macros may use macros, and how long a line may grow by them, before its expansion
/// is refused.
inline constexpr std::size_t macro_depth_limit = 16;
inline constexpr std::size_t expanded_size_limit = 1 << 18;

/// What expanding a line came to: nothing to expand, expanded, or refused for going too deep or
/// growing too long, with the name of the macro whose use went too far.
struct macro_expansion {
  enum class outcome { unchanged, expanded, too_far };
  outcome how = outcome::unchanged;
  std::string refused;  // for too_far
};

/// Expands the uses of macros of `node` (first) and `guide` in `line` into `out` (cleared
/// first), the text of each read again for uses, up to the limits. `out` holds the result only
/// when the outcome is `expanded`.
macro_expansion expand_macros(std::string_view line,
                              const macro_table& node,
                              const macro_table& guide,
                              std::string& out);

}  // namespace guideprint
