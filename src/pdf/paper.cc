/*
 * Picks a paper's name from the first source that gives one and, separately, turns a name into
 * points, with libpaper set up and shut down around each call's own queries.
 */
#include "pdf/paper.h"

#include <paper.h>

#include <cstdlib>
#include <memory>

namespace guideprint::pdf {

namespace {

/// libpaper, set up for as long as it is used.
class paper_library {
 public:
  paper_library() { ::paperinit(); }
  ~paper_library() { ::paperdone(); }
  paper_library(const paper_library&) = delete;
  paper_library& operator=(const paper_library&) = delete;
};

}  // namespace

paper_name chosen_paper(const std::string& option) {
  if (!option.empty()) return {option, "-p"};
  // An empty PAPERSIZE names no paper: the system's file does.
  if (const char* size = std::getenv("PAPERSIZE"); size != nullptr && *size == '\0') {
    ::unsetenv("PAPERSIZE");
  }
  const paper_library library;
  // The string is malloc'd and the caller's to free; the returns below copy it first.
  const std::unique_ptr<char, decltype(&std::free)> system(::systempapername(), std::free);
  if (system == nullptr) return {::defaultpapername(), "libpaper's default"};
  // An empty value was unset above, so one still set gave the name, unchecked: "nonsense" comes
  // back as it is, and paper_named finds no size for it.
  if (std::getenv("PAPERSIZE") != nullptr) return {system.get(), "PAPERSIZE"};
  const char* file = ::systempapersizefile();
  return {system.get(), file != nullptr ? file : "the system's paper file"};
}

std::optional<paper_size> paper_named(const std::string& name) {
  const paper_library library;
  const struct paper* paper = ::paperinfo(name.c_str());
  if (paper == nullptr) return std::nullopt;
  // Both sizes are read before `library` goes and ends libpaper's use.
  return paper_size{::paperpswidth(paper), ::paperpsheight(paper)};
}

}  // namespace guideprint::pdf
