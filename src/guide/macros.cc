#include "guide/macros.h"

#include <algorithm>
#include <array>
#include <optional>

#include "guide/commands.h"

namespace guideprint {

void macro_table::define(std::string_view line) {
  std::string_view rest = line.substr(std::min(line.size(), macro_command.size()));
  const std::string_view name = next_word(rest);
  if (name.empty()) return;
  texts_[ascii_lowered(name)] = std::string(quoted_argument(rest));
}

const std::string* macro_table::find(std::string_view name) const {
  if (texts_.empty()) return nullptr;
  const auto found = texts_.find(ascii_lowered(name));
  return found == texts_.end() ? nullptr : &found->second;
}

namespace {

/// The bytes an expansion may read, over all its levels, per byte it may write: a chain of
/// macros that expand to nothing costs reading, not writing.
constexpr std::size_t reading_per_byte = 4;

/// An expansion under way: the tables, the result, and what it has cost.
struct expander {
  const macro_table& node;
  const macro_table& guide;
  std::string& out;
  std::size_t read = 0;
  bool any = false;
  std::string refused;
};

/// The macro `name` names, the node's first; null for none.
const std::string* macro_named(const expander& expansion, std::string_view name) {
  if (const std::string* text = expansion.node.find(name)) return text;
  return expansion.guide.find(name);
}

/// The text of `macro` with "$1" to "$9" replaced by the arguments `words` gives (quoted or
/// not); a missing argument is empty, and any other "$" stays.
std::string substituted(const std::string& macro, std::string_view words) {
  std::array<std::string_view, 9> arguments{};
  for (std::string_view& argument : arguments) argument = next_word(words);
  std::string text;
  text.reserve(macro.size());
  for (std::size_t i = 0; i < macro.size(); ++i) {
    if (macro[i] == '$' && i + 1 < macro.size() && macro[i + 1] >= '1' && macro[i + 1] <= '9') {
      text += arguments[static_cast<std::size_t>(macro[i + 1] - '1')];
      ++i;
    } else {
      text += macro[i];
    }
  }
  return text;
}

/// Appends `text` to the result, its macro uses expanded, at `depth` levels of macros. Returns
/// false where it goes too deep, too long or reads too much, naming the outermost use refused.
bool expand(expander& expansion, std::string_view text, std::size_t depth) {
  expansion.read += text.size();
  std::string& out = expansion.out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t special = std::min(text.find(command_start, i), text.find(escape, i));
    const std::size_t end = std::min(special, text.size());
    out.append(text.substr(i, end - i));
    if (out.size() > expanded_size_limit) return false;
    if (end == text.size()) break;
    const std::optional<viewer_command> command =
        text[end] == escape ? std::nullopt : viewer_command_at(text, end);
    if (!command || command->labelled) {
      // An escape and the byte it escapes, a "@" that starts no command, a link: as written.
      const std::size_t next = text[end] == escape ? std::min(end + 2, text.size())
                               : command           ? command->end
                                                   : end + 1;
      out.append(text.substr(end, next - end));
      i = next;
      continue;
    }
    std::string_view words =
        text.substr(command->words_begin, command->words_end - command->words_begin);
    const std::string_view name = next_word(words);
    const std::string* macro = macro_named(expansion, name);
    if (macro == nullptr) {
      out.append(text.substr(end, command->end - end));
    } else {
      const std::string body = substituted(*macro, words);
      expansion.any = true;
      if (depth >= macro_depth_limit || out.size() + body.size() > expanded_size_limit ||
          expansion.read + body.size() > reading_per_byte * expanded_size_limit ||
          !expand(expansion, body, depth + 1)) {
        expansion.refused = std::string(name);  // unwinding ends at the use on the line
        return false;
      }
    }
    i = command->end;
  }
  return out.size() <= expanded_size_limit;
}

}  // namespace

macro_expansion expand_macros(std::string_view line,
                              const macro_table& node,
                              const macro_table& guide,
                              std::string& out) {
  out.clear();
  if ((node.empty() && guide.empty()) || line.find("@{") == line.npos) return {};
  expander expansion{node, guide, out, 0, false, {}};
  if (!expand(expansion, line, 0)) {
    out.clear();
    return {macro_expansion::outcome::too_far, std::move(expansion.refused)};
  }
  if (!expansion.any) return {};
  return {macro_expansion::outcome::expanded, {}};
}

}  // namespace guideprint
