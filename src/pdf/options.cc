#include "pdf/options.h"

#include <fstream>
#include <sstream>

#include "guide/commands.h"

namespace guideprint::pdf {

namespace {

/// Sets the option `letter` to `value`. Returns false, with `error` set, for a bad value.
bool set_option(options& chosen, char letter, const std::string& value, std::string& error) {
  switch (letter) {
    case 'p': chosen.paper = value; return true;
    case 'o': chosen.output = value; return true;
    case 'e': {
      const std::string name = ascii_lowered(value);
      if (name == "auto") {
        chosen.encoding = guide_encoding::automatic;
      } else if (name == "latin1" || name == "latin-1" || name == "iso-8859-1") {
        chosen.encoding = guide_encoding::latin1;
      } else if (name == "utf-8" || name == "utf8") {
        chosen.encoding = guide_encoding::utf8;
      } else {
        error = "encoding '" + value + "' is not supported: use auto, latin1 or utf-8";
        return false;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

std::optional<options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error) {
  options chosen;
  std::vector<std::string> guides;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      chosen.help = true;
    } else if (argument == "--") {
      guides.insert(
          guides.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() >= 2 && argument[0] == '-' &&
               (argument[1] == 'p' || argument[1] == 'o' || argument[1] == 'e')) {
      std::string value = argument.substr(2);
      if (value.empty()) {
        if (i + 1 == arguments.size()) {
          error = "option " + argument + " needs a value";
          return std::nullopt;
        }
        value = arguments[++i];
      }
      if (!set_option(chosen, argument[1], value, error)) return std::nullopt;
    } else if (argument.size() >= 2 && argument[0] == '-') {
      error = "unknown option " + argument;
      return std::nullopt;
    } else {
      guides.push_back(argument);
    }
  }
  if (guides.size() > 1) {
    error = "one guide at most";
    return std::nullopt;
  }
  if (!guides.empty()) chosen.guide = guides[0];
  return chosen;
}

std::string system_paper(const char* papersize, const char* paper_file) {
  if (papersize != nullptr && *papersize != '\0') return papersize;
  std::ifstream file(paper_file != nullptr && *paper_file != '\0' ? paper_file : "/etc/papersize");
  for (std::string line; std::getline(file, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    if (std::string word; words >> word) return word;
  }
  return "letter";
}

std::optional<paper_size> paper_named(const std::string& name) {
  const std::string paper = ascii_lowered(name);
  if (paper == "a4") return a4_paper;
  if (paper == "letter" || paper == "us-letter" || paper == "usletter") return letter_paper;
  return std::nullopt;
}

}  // namespace guideprint::pdf
