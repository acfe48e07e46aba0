#include "picture_properties.h"

#include <cmath>

#include "pdf/pictures.h"
#include "pdf/sheet_marks.h"

namespace guideprint::fuzzing {

const char* check_picture_properties(std::string_view input) {
  const pdf::picture_result result = pdf::decode_picture(input);
  if (result.picture.has_value() == !result.problem.empty()) {
    return "a picture gives its pixels or its problem";
  }
  if (!result.picture) return nullptr;
  const pdf::rgb_picture& picture = *result.picture;
  if (!pdf::decodable_size(picture.width, picture.height)) return "pixels within the limit";
  if (picture.rgb.size() != std::size_t{picture.width} * picture.height * 3) {
    return "width x height RGB bytes";
  }
  if (picture.aspect_x == 0 || picture.aspect_y == 0) return "a pixel's aspect is not 0";
  pdf::sheet_geometry where;
  where.size = 9;
  where.left = 40;
  where.top = 760;
  const pdf::box place = pdf::picture_box(
      where, 5, 79, picture.width, picture.height, picture.aspect_x, picture.aspect_y);
  const double epsilon = 1e-6;
  if (!(place.left >= where.left - epsilon && place.right <= where.x(79) + epsilon &&
        place.top <= where.top - 5 * where.size + epsilon &&
        place.bottom >= where.top - 63 * where.size - epsilon && place.left < place.right &&
        place.bottom < place.top)) {
    return "the picture lies within its rows and columns";
  }
  const double shown = (place.right - place.left) / (place.top - place.bottom);
  const double asked = static_cast<double>(picture.width) * picture.aspect_x /
                       (static_cast<double>(picture.height) * picture.aspect_y);
  if (std::abs(shown / asked - 1) > 1e-6) return "the picture keeps its aspect";
  return nullptr;
}

}  // namespace guideprint::fuzzing
