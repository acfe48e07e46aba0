#pragma once

// The guide's commands as this program recognises them: which line is a command line, which
// bytes of a body line start something the renderer must interpret, and how a node line names
// its node and its title. Every path that reads a guide asks here.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace guideprint {

/// The byte that starts an inline command, and the byte that escapes the next one. A body line
/// holding neither is written as it stands, in the look of the emphasis in force.
inline constexpr char command_start = '@';
inline constexpr char escape = '\\';

/// The lines that start and end a node, and the front-matter commands of the title page, as
/// their lower-case prefixes. "@node " ends in its space; anything may follow the others'.
inline constexpr std::string_view node_command = "@node ";
inline constexpr std::string_view endnode_command = "@endnode";
inline constexpr std::string_view database_command = "@database ";
inline constexpr std::string_view author_command = "@author ";
inline constexpr std::string_view remark_command = "@remark ";
inline constexpr std::string_view remark_fence = "@remark -*-";
/// The commands that ask a viewer to wrap the text, for the whole guide before the first node or
/// for one node inside it: each line a paragraph, or paragraphs of lines between blank lines.
/// Each is a whole word: the end of the line or a blank follows it.
inline constexpr std::string_view wordwrap_command = "@wordwrap";
inline constexpr std::string_view smartwrap_command = "@smartwrap";

/// The ASCII lower case of `c`; every other byte, 0x80 and up included, as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with its ASCII letters in lower case: names that compare in any case.
inline std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

/// Whether `line` begins with `command` (lower case), its ASCII letters matched in any case.
/// Most guides write commands in lower case: a byte is folded only when it differs.
constexpr bool starts_with_command(std::string_view line, std::string_view command) {
  if (line.size() < command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (line[i] != command[i] && ascii_lower(line[i]) != command[i]) return false;
  }
  return true;
}

/// The words of a command's text are separated by spaces and tabs.
inline constexpr std::string_view word_separators = " \t";

/// Whether `line` begins with `command` as a whole word: the line ends there or a separator
/// follows.
constexpr bool starts_with_command_word(std::string_view line, std::string_view command) {
  return starts_with_command(line, command) &&
         (line.size() == command.size() ||
          word_separators.find(line[command.size()]) != std::string_view::npos);
}

/// The command a line begins with, at most one of them.
enum class line_command { none, node, endnode, database, author, remark_fence, remark };

/// Tells which command `line` begins with. Only the start of the line counts. The letter after
/// the "@" tells the commands apart, so that a line is compared with one of them at most.
constexpr line_command line_command_of(std::string_view line) {
  if (line.size() < 2 || line[0] != command_start) return line_command::none;
  const auto matched = [line](std::string_view command, line_command which) {
    return starts_with_command(line, command) ? which : line_command::none;
  };
  switch (ascii_lower(line[1])) {
    case node_command[1]: return matched(node_command, line_command::node);
    case endnode_command[1]: return matched(endnode_command, line_command::endnode);
    case database_command[1]: return matched(database_command, line_command::database);
    case author_command[1]: return matched(author_command, line_command::author);
    case remark_command[1]:
      if (starts_with_command(line, remark_fence)) return line_command::remark_fence;
      return matched(remark_command, line_command::remark);
    default: return line_command::none;
  }
}

/// The wrap command a line begins with, if any. Only the reading layout looks for these: the
/// printer's document prints their lines as any node command's.
enum class wrap_command { none, wordwrap, smartwrap };

/// Tells which wrap command `line` begins with, as a whole word.
constexpr wrap_command wrap_command_of(std::string_view line) {
  if (starts_with_command_word(line, wordwrap_command)) return wrap_command::wordwrap;
  if (starts_with_command_word(line, smartwrap_command)) return wrap_command::smartwrap;
  return wrap_command::none;
}

/// Whether `line` opens or closes a node: in a node, no such line is a body line.
constexpr bool is_node_boundary(std::string_view line) {
  const line_command command = line_command_of(line);
  return command == line_command::node || command == line_command::endnode;
}

/// The text of a quoted argument that runs to the end of the line: `from_quote` starts at the
/// opening double quote; the result is everything after it except the line's last character
/// (the closing quote). A quote that ends the line gives an empty text.
constexpr std::string_view quoted_text(std::string_view from_quote) {
  if (from_quote.size() < 2) return {};
  return from_quote.substr(1, from_quote.size() - 2);
}

/// The node title of a node line. When the node's name is quoted (a double quote right after
/// "@node ") and a further quote follows the name's closing one, the title is the quoted text
/// from that quote. Otherwise it is everything after the line's first double quote but its last
/// character, and empty when the line has no double quote.
constexpr std::string_view node_title_of(std::string_view line) {
  constexpr std::size_t name = node_command.size();
  if (line.size() > name && line[name] == '"') {
    const std::size_t name_end = line.find('"', name + 1);
    const std::size_t title = name_end == line.npos ? line.npos : line.find('"', name_end + 1);
    if (title != line.npos) return quoted_text(line.substr(title));
  }
  const std::size_t quote = line.find('"');
  return quote == line.npos ? std::string_view() : quoted_text(line.substr(quote));
}

/// The next word of `text` (after any separators), or the text between double quotes when it
/// opens with one (to the end when the quote is not closed); `text` moves past it.
constexpr std::string_view next_word(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(word_separators);
  if (start == text.npos) return text = {};
  text.remove_prefix(start);
  const bool quoted = text[0] == '"';
  if (quoted) text.remove_prefix(1);
  const std::size_t end = quoted ? text.find('"') : text.find_first_of(word_separators);
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end == text.npos ? text.size() : end + quoted);
  return word;
}

/// The node a link goes to, from the text between its label's closing quote and its closing
/// brace (' link Intro 0'): the word after the keyword link or alink (in any case), quoted or
/// not; a line number after it is ignored. Empty for any other kind of link.
constexpr std::string_view link_target_of(std::string_view command) {
  const std::string_view keyword = next_word(command);
  const bool is_link = (keyword.size() == 4 && starts_with_command(keyword, "link")) ||
                       (keyword.size() == 5 && starts_with_command(keyword, "alink"));
  return is_link ? next_word(command) : std::string_view();
}

/// Where a link's target lies: in the guide that holds the link, in another file that it
/// names, or in a file whose name is empty ('/Main'), which is no file at all.
enum class target_file { this_guide, other_file, no_file };

/// A link's target as the file it names and the node: a target holding a "/"
/// ('other.guide/Main') names a node of another file, the part after its last "/"; one without
/// names a node of the guide that holds the link.
struct link_target {
  target_file where = target_file::this_guide;
  std::string_view file;
  std::string_view node;
};

/// Splits `target` at its last "/".
constexpr link_target split_target(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return {target_file::this_guide, {}, target};
  const std::string_view file = target.substr(0, slash);
  return {file.empty() ? target_file::no_file : target_file::other_file,
          file,
          target.substr(slash + 1)};
}

/// The nodes of a guide as links find them: by name, its ASCII letters in any case, the first
/// node of a name winning over later ones.
template <typename Node>
class nodes_by_name {
 public:
  /// Adds `node` under `name`, unless an earlier node has that name.
  void add(std::string_view name, Node node) {
    nodes_.emplace(ascii_lowered(name), std::move(node));
  }
  /// The node `target` names, or null.
  const Node* find(std::string_view target) const {
    const auto found = nodes_.find(ascii_lowered(target));
    return found == nodes_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, Node> nodes_;
};

/// The node name of a node line: the text between the quotes when it is quoted (to the end of
/// the line when its quote is not closed), else the first word after "@node " (words end at a
/// space or a tab).
constexpr std::string_view node_name_of(std::string_view line) {
  std::string_view rest = line.substr(std::min(line.size(), node_command.size()));
  return next_word(rest);
}

}  // namespace guideprint
