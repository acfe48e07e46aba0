#pragma once

// The guide's commands as this program recognises them: which line is a command line, which
// bytes of a body line start something the renderer must interpret, and how a node line names
// its node and its title. Every path that reads a guide asks here.

#include <algorithm>
#include <cstdint>
#include <optional>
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

/// line_command_of for a line of two bytes or more that begins with "@". The letter after the
/// "@" tells the commands apart, so that a line is compared with one of them at most.
constexpr line_command command_after_start(std::string_view line) {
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

/// Tells which command `line` begins with. Only the start of the line counts. Small, so that
/// the loops over lines test the first byte in place: most lines begin with no "@".
constexpr line_command line_command_of(std::string_view line) {
  if (line.size() < 2 || line[0] != command_start) return line_command::none;
  return command_after_start(line);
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

/// How inline commands are read. The line printer's reading knows a command by its first letter
/// only and takes any "@" for a command's start (the filter and the printer's document); the
/// guide's viewer knows commands by their whole names, in any case, and only "@{" starts one.
enum class markup_rule { printer_letters, viewer_names };

/// What an inline command does. The printer's reading has four of these, by first letter; the
/// viewer's reading has the rest, by name (inline_commands).
enum class inline_action : std::uint8_t {
  none,  // unknown: does nothing and prints nothing
  bold_on,
  bold_off,
  italic_on,
  italic_off,
  underline_on,
  underline_off,
  plain,              // all three styles off
  amigaguide,         // prints the viewer's name in bold
  foreground,         // @{fg PEN}
  background,         // @{bg PEN}
  foreground_number,  // @{apen N}
  background_number,  // @{bpen N}
  align_left,
  align_centre,
  align_right,
  left_indent,       // @{lindent N}
  paragraph_indent,  // @{pari N}
  layout_defaults,   // @{pard}
  paragraph_end,     // @{par}
  line_break,        // @{line}
  tab,
  set_tabs,    // @{settabs N...}
  clear_tabs,  // @{cleartabs}
  code,        // lines as written from here, unwrapped
  body,        // wrapped again, as the node asks
  // The printer's own: italic printed as underline, every style off, and the colour test.
  printer_underline_on,
  printer_all_off,
  printer_colour,
};

/// A command the viewer knows, by its lower-case name.
struct inline_command_name {
  std::string_view name;
  inline_action action;
};

/// The viewer's inline commands. The printer's reading of the same commands goes by the first
/// letter alone (printer_action_of): "b" bold on, "i" italic printed as underline, "u" every style
/// off, "f" bold where the colour's name has an "h" in its fourth place.
inline constexpr inline_command_name inline_commands[] = {
    {"b", inline_action::bold_on},
    {"ub", inline_action::bold_off},
    {"i", inline_action::italic_on},
    {"ui", inline_action::italic_off},
    {"u", inline_action::underline_on},
    {"uu", inline_action::underline_off},
    {"plain", inline_action::plain},
    {"amigaguide", inline_action::amigaguide},
    {"fg", inline_action::foreground},
    {"bg", inline_action::background},
    {"apen", inline_action::foreground_number},
    {"bpen", inline_action::background_number},
    {"jleft", inline_action::align_left},
    {"jcenter", inline_action::align_centre},
    {"jright", inline_action::align_right},
    {"lindent", inline_action::left_indent},
    {"pari", inline_action::paragraph_indent},
    {"pard", inline_action::layout_defaults},
    {"par", inline_action::paragraph_end},
    {"line", inline_action::line_break},
    {"tab", inline_action::tab},
    {"settabs", inline_action::set_tabs},
    {"cleartabs", inline_action::clear_tabs},
    {"code", inline_action::code},
    {"body", inline_action::body},
};

/// Whether `word` is `name` (lower case), its ASCII letters in any case.
constexpr bool is_word(std::string_view word, std::string_view name) {
  return word.size() == name.size() && starts_with_command(word, name);
}

/// The viewer's action for the command named `name`, in any case; none for a name it does not
/// know.
constexpr inline_action viewer_action_of(std::string_view name) {
  for (const inline_command_name& command : inline_commands) {
    if (is_word(name, command.name)) return command.action;
  }
  return inline_action::none;
}

/// The printer's action for a command whose first character is `first`, in either case.
constexpr inline_action printer_action_of(char first) {
  switch (ascii_lower(first)) {
    case 'b': return inline_action::bold_on;
    case 'i': return inline_action::printer_underline_on;
    case 'u': return inline_action::printer_all_off;
    case 'f': return inline_action::printer_colour;
    default: return inline_action::none;
  }
}

/// The style commands a label alone may stand for ('@{"b"}', as a disk converter writes them),
/// read as those commands; none for any other label.
constexpr inline_action style_of_label(std::string_view label) {
  const inline_action action = viewer_action_of(label);
  switch (action) {
    case inline_action::bold_on:
    case inline_action::bold_off:
    case inline_action::italic_on:
    case inline_action::italic_off:
    case inline_action::underline_on:
    case inline_action::underline_off:
    case inline_action::plain: return action;
    default: return inline_action::none;
  }
}

/// An inline command as the viewer reads it, from its "@" to just past its "}", as offsets into
/// the line: its label when it opens with one, and the command's words (after the label, or
/// the whole text between the braces).
struct viewer_command {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool labelled = false;
  std::size_t label_begin = 0;  // the label's first byte, after its opening quote
  std::size_t label_end = 0;    // its closing quote
  std::size_t words_begin = 0;  // the command's text: after the label, or after "@{"
  std::size_t words_end = 0;    // its "}"
};

/// Reads the command whose "@" stands at `at`: "@{" then, for a link, a label in double quotes
/// (which may hold "}") and the rest up to "}", else the words up to "}". Nothing when the
/// bytes at `at` are no "@{" or the command is not closed on the line: then the "@" is text.
constexpr std::optional<viewer_command> viewer_command_at(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size() || line[at] != command_start || line[at + 1] != '{') return {};
  viewer_command command;
  command.begin = at;
  std::size_t from = at + 2;
  if (from < line.size() && line[from] == '"') {
    const std::size_t quote = line.find('"', from + 1);
    if (quote == line.npos) return {};
    command.labelled = true;
    command.label_begin = from + 1;
    command.label_end = quote;
    from = quote + 1;
  }
  const std::size_t brace = line.find('}', from);
  if (brace == line.npos) return {};
  command.words_begin = from;
  command.words_end = brace;
  command.end = brace + 1;
  return command;
}

/// The pens of the viewer's palette as commands name them: the screen's four (0 background,
/// 1 text, 2 shine, 3 fill) and the roles it gives them.
inline constexpr struct {
  std::string_view name;
  std::uint8_t pen;
} pen_names[] = {
    {"text", 1},
    {"shine", 2},
    {"shadow", 1},
    {"fill", 3},
    {"filltext", 1},
    {"background", 0},
    {"back", 0},
    {"highlight", 2},
};

/// The pens of the palette: 0 to 3.
inline constexpr std::uint8_t pen_count = 4;
inline constexpr std::uint8_t background_pen = 0;
inline constexpr std::uint8_t text_pen = 1;

/// The pen `name` names, in any case; nothing for a name the viewer does not know.
constexpr std::optional<std::uint8_t> pen_named(std::string_view name) {
  for (const auto& pen : pen_names) {
    if (is_word(name, pen.name)) return pen.pen;
  }
  return {};
}

/// The number `word` writes in decimal, a sign allowed, clamped to [least, most]; `fallback`
/// when it writes none.
constexpr int clamped_number(std::string_view word, int least, int most, int fallback) {
  std::size_t at = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) at = 1;
  if (at >= word.size() || word[at] < '0' || word[at] > '9') return fallback;
  long long value = 0;
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at) {
    value = std::min<long long>(value * 10 + (word[at] - '0'), 1LL << 40);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, least, most));
}

/// The node commands that the viewer reads on a line of their own inside a node and never
/// shows: each a whole word after the "@".
inline constexpr std::string_view node_commands[] = {
    "@toc",
    "@next",
    "@prev",
    "@index",
    "@help",
    "@title",
    "@font",
    "@wordwrap",
    "@smartwrap",
    "@tab",
    "@macro",
    "@keywords",
    "@onopen",
    "@onclose",
    "@rem",
    "@remark",
};

/// Whether `line` is one of the node commands, in any case; the viewer prints no row of it.
constexpr bool is_node_command_line(std::string_view line) {
  if (line.size() < 2 || line[0] != command_start) return false;
  for (const std::string_view command : node_commands) {
    if (starts_with_command_word(line, command)) return true;
  }
  return false;
}

/// The commands of a node's own lines that change how the viewer shows it: its title, a macro
/// and the tab width.
inline constexpr std::string_view title_command = "@title";
inline constexpr std::string_view macro_command = "@macro";
inline constexpr std::string_view tab_command = "@tab";

/// The text of a command's argument in double quotes, from `rest` on (after the command's
/// name): from its first quote to its last, or to the end when it has one quote only; the rest
/// without its leading separators when it has none.
constexpr std::string_view quoted_argument(std::string_view rest) {
  const std::size_t quote = rest.find('"');
  if (quote == rest.npos) {
    const std::size_t start = rest.find_first_not_of(word_separators);
    return start == rest.npos ? std::string_view() : rest.substr(start);
  }
  const std::size_t last = rest.rfind('"');
  return last == quote ? rest.substr(quote + 1) : rest.substr(quote + 1, last - quote - 1);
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

/// The command line a button runs instead of going to a node, from the text after its label
/// (' system "multiview pics/a.iff"'): the word after the keyword system, rx or rxs (in any
/// case), quoted or not. Empty for any other kind of button.
constexpr std::string_view command_run_by(std::string_view command) {
  const std::string_view keyword = next_word(command);
  const bool runs = (keyword.size() == 6 && starts_with_command(keyword, "system")) ||
                    (keyword.size() == 2 && starts_with_command(keyword, "rx")) ||
                    (keyword.size() == 3 && starts_with_command(keyword, "rxs"));
  return runs ? next_word(command) : std::string_view();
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
