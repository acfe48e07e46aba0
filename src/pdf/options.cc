#include "pdf/options.h"

#include <string_view>

#include "guide/commands.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

namespace {

/// The options that take a value, by their letter and their long name.
struct valued_option {
  char letter;
  std::string_view name;
};
/// The letter that stands for --root, which has no short form.
constexpr char root_option = 1;
constexpr valued_option valued_options[] = {
    {'p', "--paper"}, {'e', "--encoding"}, {'o', "--output"}, {root_option, "--root"}};

/// Sets the option `letter` to `value`. Returns false, with `error` set, for a bad value.
bool set_option(options& chosen, char letter, const std::string& value, std::string& error) {
  switch (letter) {
    case 'p':
      // An empty name is no paper, as an empty -e is no set.
      if (value.empty()) {
        error = "option -p needs a paper";
        return false;
      }
      chosen.paper = value;
      return true;
    case root_option:
      if (value.empty()) {
        error = "option --root needs a folder";
        return false;
      }
      chosen.root = value;
      return true;
    case 'o': chosen.output = value; return true;
    case 'e': {
      const std::string name = ascii_lowered(value);
      if (name == "auto") {
        chosen.encoding = guide_encoding::automatic;
      } else if (name == "latin1" || name == "latin-1" || name == "iso-8859-1") {
        chosen.encoding = guide_encoding::latin1;
      } else if (name == "utf-8" || name == "utf8") {
        chosen.encoding = guide_encoding::utf8;
      } else if (value.empty()) {
        error = "option -e needs a character set";
        return false;
      } else {
        // A single-byte set, which iconv (or the program itself) is asked for once the command
        // line is read.
        chosen.encoding = guide_encoding::single_byte;
        chosen.character_set = value;
      }
      return true;
    }
    default: return false;
  }
}

/// Takes a flag, an option without a value. Returns false when `argument` is none.
bool take_flag(options& chosen, const std::string& argument) {
  if (argument == "-h" || argument == "--help") {
    chosen.asked = request::help;
  } else if (argument == "--version") {
    chosen.asked = request::version;
  } else if (argument == "-r" || argument == "--landscape") {
    chosen.orientation = orientation::landscape;
  } else if (argument == "-R" || argument == "--portrait") {
    chosen.orientation = orientation::portrait;
  } else if (argument == "-f" || argument == "--follow") {
    chosen.linked = linked_files::bound;
  } else if (argument == "-v" || argument == "--verbose") {
    chosen.lost = lost_report::listed;
  } else if (argument == "-P" || argument == "--printer-pages") {
    chosen.lines = line_rule::printer_pieces;
  } else if (argument == "-T" || argument == "--no-title-pages") {
    chosen.titles = title_pages::left_out;
  } else {
    return false;
  }
  return true;
}

/// The letter of the valued option `argument` starts with, and its value if joined to it
/// ("-pa4", "--paper=a4"); 0 when it is none.
char valued_letter(const std::string& argument, std::string& value, bool& joined) {
  for (const valued_option& option : valued_options) {
    if (argument.starts_with(option.name) &&
        (argument.size() == option.name.size() || argument[option.name.size()] == '=')) {
      joined = argument.size() > option.name.size();
      value = joined ? argument.substr(option.name.size() + 1) : "";
      return option.letter;
    }
    if (option.letter != root_option && argument.size() >= 2 && argument[0] == '-' &&
        argument[1] == option.letter) {
      joined = argument.size() > 2;
      value = argument.substr(2);
      return option.letter;
    }
  }
  return 0;
}

}  // namespace

std::optional<options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error) {
  options chosen;
  std::vector<std::string> guides;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string value;
    bool joined = false;
    if (take_flag(chosen, argument)) continue;
    if (argument == "--") {
      guides.insert(
          guides.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    }
    if (const char letter = valued_letter(argument, value, joined)) {
      if (!joined) {
        if (i + 1 == arguments.size()) {
          error = "option " + name_letters(argument, '?') + " needs a value";
          return std::nullopt;
        }
        value = arguments[++i];
      }
      if (!set_option(chosen, letter, value, error)) return std::nullopt;
    } else if (argument.size() >= 2 && argument[0] == '-') {
      error = "unknown option " + name_letters(argument, '?');
      return std::nullopt;
    } else {
      guides.push_back(argument);
    }
  }
  if (!guides.empty()) chosen.guides = std::move(guides);
  return chosen;
}

}  // namespace guideprint::pdf
