#include "pdf/picture_links.h"

#include <array>

#include "guide/commands.h"

namespace guideprint::pdf {

namespace {

/// The programs that show a picture given as their first file, by file name in lower case.
constexpr std::array<std::string_view, 11> picture_viewers = {"multiview",
                                                              "viewtek",
                                                              "vt",
                                                              "ppshow",
                                                              "fastview",
                                                              "visage",
                                                              "display",
                                                              "show",
                                                              "showiff",
                                                              "sview",
                                                              "mostra"};

/// The viewers' switches and keywords that are no file, in lower case; those marked with a
/// value take the word after them too.
struct viewer_keyword {
  std::string_view word;
  bool takes_value;
};
constexpr std::array<viewer_keyword, 12> viewer_keywords = {{{"file", false},
                                                             {"clipboard", false},
                                                             {"screen", false},
                                                             {"requester", false},
                                                             {"bookmark", false},
                                                             {"backdrop", false},
                                                             {"window", false},
                                                             {"clipunit", true},
                                                             {"pubscreen", true},
                                                             {"fontname", true},
                                                             {"fontsize", true},
                                                             {"portname", true}}};

/// Whether `word` only redirects the program's input or output ('>NIL:', '<*').
bool is_redirection(std::string_view word) {
  return word.starts_with('>') || word.starts_with('<');
}

/// The program's name in `word`, a path, in lower case: after its last ':' or '/'.
std::string program_name(std::string_view word) {
  const std::size_t cut = word.find_last_of(":/");
  return ascii_lowered(cut == word.npos ? word : word.substr(cut + 1));
}

}  // namespace

std::string_view viewer_file_of(std::string_view command_line) {
  std::string_view word = next_word(command_line);
  while (!word.empty() && (is_redirection(word) || ascii_lowered(word) == "run")) {
    word = next_word(command_line);
  }
  const std::string program = program_name(word);
  bool viewer = false;
  for (const std::string_view name : picture_viewers) viewer = viewer || program == name;
  if (!viewer) return {};
  for (word = next_word(command_line); !word.empty(); word = next_word(command_line)) {
    if (is_redirection(word) || word.starts_with('-') || word.find('=') != word.npos) continue;
    const std::string lowered = ascii_lowered(word);
    bool keyword = false;
    for (const viewer_keyword& known : viewer_keywords) {
      if (lowered != known.word) continue;
      keyword = true;
      if (known.takes_value) next_word(command_line);
    }
    if (!keyword) return word;
  }
  return {};
}

}  // namespace guideprint::pdf
