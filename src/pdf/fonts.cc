#include "pdf/fonts.h"

#ifdef GUIDEPRINT_FONTCONFIG
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "pdf/memory_room.h"

namespace guideprint::pdf {

namespace {

/// The package's files of the two faces in `folder`, where both are regular files the program
/// may read.
std::optional<font_files> package_files(const std::string& folder) {
  const font_files files{folder + "/DejaVuSansMono.ttf", folder + "/DejaVuSansMono-Bold.ttf"};
  for (const std::string* file : {&files.regular, &files.bold}) {
    struct stat status;
    if (::stat(file->c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(file->c_str(), R_OK) != 0) {
      return std::nullopt;
    }
  }
  return files;
}

}  // namespace

#ifdef GUIDEPRINT_FONTCONFIG

namespace {

/// The room a scan of the system's fonts may take: fontconfig is asked only where that much
/// address space is still free (ulimit -v), so that it never runs short in the middle.
constexpr std::size_t fontconfig_room = std::size_t{96} << 20;

constexpr std::string_view family = "DejaVu Sans Mono";

/// The file of the face of `family` of `weight`, upright, when fontconfig finds that face
/// itself; empty otherwise.
std::string face_file(int weight) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.data()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return {};
  FcChar8* found_family = nullptr;
  FcChar8* file = nullptr;
  int found_weight = 0;
  int found_slant = FC_SLANT_ROMAN;
  std::string path;
  if (FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetInteger(match, FC_WEIGHT, 0, &found_weight) == FcResultMatch &&
      FcPatternGetInteger(match, FC_SLANT, 0, &found_slant) != FcResultTypeMismatch &&
      family == reinterpret_cast<const char*>(found_family) &&
      (found_weight >= FC_WEIGHT_BOLD) == (weight >= FC_WEIGHT_BOLD) &&
      found_slant == FC_SLANT_ROMAN) {
    path = reinterpret_cast<const char*>(file);
  }
  FcPatternDestroy(match);
  return path;
}

/// Standard error, sent to nowhere while it lives: fontconfig prints its own lines where it
/// fails (where memory runs out among them), and a failure here is told in the program's words.
class quiet_errors {
 public:
  quiet_errors() : saved_(::dup(2)) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, 2);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~quiet_errors() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  quiet_errors(const quiet_errors&) = delete;
  quiet_errors& operator=(const quiet_errors&) = delete;

 private:
  int saved_;
};

}  // namespace

std::optional<font_files> find_unicode_fonts(const std::string& package_folder) {
  if (room_for(fontconfig_room)) {
    const quiet_errors quiet;
    if (FcInit()) {
      font_files files{face_file(FC_WEIGHT_REGULAR), face_file(FC_WEIGHT_BOLD)};
      FcFini();
      if (!files.regular.empty() && !files.bold.empty()) return files;
    }
  }
  return package_files(package_folder);
}

#else

std::optional<font_files> find_unicode_fonts(const std::string& package_folder) {
  return package_files(package_folder);
}

#endif

}  // namespace guideprint::pdf
